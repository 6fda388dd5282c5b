#pragma once
// The one way a new file, or a new version of a file, is put at a user's
// name, on every file system: the bytes go to a temporary beside the name
// (unnamed where the file system can make one, else under a temporary name
// of OwnTemporaries' form), and the name changes only by one call the kernel
// does whole: a rename (or link) of the whole file onto the name, or an
// exchange of the two names. The file at the name is never taken out of it,
// so at every instant the name holds the old file or the new one. Nothing is
// written through an existing inode, so a hard link at the name can't carry
// the write elsewhere.
//
// Its steps, and what a kill -9 at each leaves (the name holds the old file
// until the step marked *, the new one after it); "step 0" is the next
// writer of the name (every writer starts with it, and whoever only reads a
// file that writers replace calls removeLeftovers), which removes only a
// temporary name's file by OwnTemporaries' one rule, found under the name's
// eight steady temporary names without reading the folder, and resolves
// the forms older versions left (OlderLeftovers):
//  0. The clean-up. A kill there leaves less than it found, or as much.
//  1. The temporary is made: unnamed (O_TMPFILE) and locked at once, which
//     a kill leaves nowhere; or created exclusively under a temporary name,
//     then locked. A kill leaves an unlocked file under a name of ours:
//     removed at step 0.
//  2. Written, given its mode, synced: as 1.
//  3. An unnamed temporary that must be renamed or exchanged onto the name
//     is linked under a temporary name first (still locked): as 1.
//  4*. It takes the name, by one of:
//     - commit, Replace: a rename onto the name;
//     - commit, NoReplace: a link of the unnamed file at the name, which
//       fails if it is taken; or a rename that fails if it is taken; or a
//       link then the unlink of the temporary name (a kill between leaves
//       the new file under both: step 0 removes the temporary name alone);
//       or, with neither, a look that the name is free and a plain rename;
//     - commitOver, with an exchange (ext4, xfs, btrfs, tmpfs): the name is
//       looked at, the new file marked (an extended attribute naming its
//       temporary name and the file meant; where none can be set, no
//       exchange: the rename below), the two names exchanged, and what came
//       out checked; a file other than the one meant (put at the name in the
//       instant between the look and the exchange) goes straight back by a
//       second exchange, else the mark goes. A kill between leaves the new
//       file marked at the name: step 0 puts the other file back, or takes
//       the mark off; the temporary name is never free while a mark names it;
//     - commitOver without one (exFAT, FAT, NFS): the name is looked at,
//       then the temporary renamed onto it, one call a kill can't split.
//       Only a file put at the name in the instant between could be replaced.
//  5. After an exchange, the replaced file goes: moved to another temporary
//     name of ours (a steady one, so the next writer finds it), checked,
//     unlinked. A kill leaves it under a temporary name: removed at step 0.
// No record is ever kept: what a kill leaves is known from its name alone.
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/OwnTemporaries.h"

#include <sys/types.h>
#include <cerrno>
#include <cstdint>
#include <string>

namespace platform {

class ReplacingFile {
public:
    enum class Mode { Replace, NoReplace };
    // Named: the temporary has a temporary name from the start. Unnamed (the
    // default): it has no name at all until it needs one, so a process
    // killed while writing a large file leaves nothing behind; where the
    // file system can't make one, a named temporary is used instead.
    enum class Temporary { Named, Unnamed };

    // folderFd is borrowed and must outlive this object. name is one
    // component (no "/"). `swept` (borrowed, may be null: every writer
    // looks under its name's slots) says which folders a job cleaned up
    // already: a job's writers rely on the job's one reading of each folder
    // their temporaries go into, and look no further. A named temporary
    // is made in `temporariesFd` when given (a folder on the same file
    // system, where the next writer looks: a copy of a tree keeps them in the
    // folder it copies into, not in the folders it makes). On failure valid()
    // is false and error() says why.
    ReplacingFile(int folderFd, std::string name, Mode mode = Mode::Replace, Temporary temporary = Temporary::Unnamed,
                  SweptFolders* swept = nullptr, int temporariesFd = -1);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    bool valid() const { return fd_.valid(); }
    // Open for reading and writing, so a writer can read back what it wrote.
    int fd() const { return fd_.get(); }
    SystemError error() const { return error_; }
    // Whether the file has a name before its commit (a named temporary).
    bool named() const { return !tempName_.empty(); }

    // Sets aside room for `size` bytes before they are written, without
    // changing the file's length: a file that will not fit fails here, before
    // anything is written, and a large one is written faster. False (errno in
    // error()) only when the room is not there; a file system that can't set
    // room aside, or may compress what is written, is left to find out as it
    // writes. Room left over when the file ends up shorter is given back at
    // commit.
    bool reserve(std::uint64_t size);
    // Writes everything or fails (errno kept in error()).
    bool write(const void* data, std::size_t size);
    // Sets the final mode (before commit, so the name never shows a wider one).
    bool setMode(mode_t mode);
    // fsync when asked, then rename over (or, NoReplace, exclusively onto)
    // the name, and with sync the folder too, so that a power loss after
    // the call can't bring the old name back. False leaves the name as it
    // was (NoReplace: EEXIST when it is taken, the file still uncommitted;
    // Replace: CannotReplaceSafely where the file system will not rename a
    // file onto a name taken).
    bool commit(bool sync = false);
    // commit(), replacing the name only while it holds the file (device,
    // inode). False with error() Reason::NotTheFile then, ENOENT when
    // nothing is at the name, or CannotReplaceSafely as commit().
    bool commitOver(dev_t device, ino_t inode, bool sync = false);

    // Step 0 alone, for those who only read a file that writers replace:
    // removes what killed writers left in the folder, and resolves what
    // older versions' writers of `name` left.
    static void removeLeftovers(int folderFd, const std::string& name);

    // Brings a folder's entries to the disk; `folderFd` may be a path-only
    // descriptor.
    static void syncFolder(int folderFd);

private:
    static void resolveExchange(int folderFd, const std::string& name);
    void discard();
    bool openNamed();
    bool openUnnamed();
    // Gives an unnamed temporary a temporary name, which it needs to take
    // the name by a rename or an exchange (step 3).
    bool nameTemporary();
    bool nameByCopy();
    void settle();
    bool finishData(bool sync);
    bool exchangeOver(dev_t device, ino_t inode);
    bool renameOver(dev_t device, ino_t inode);

    int folderFd_;
    int tempFolderFd_;
    std::string name_;
    std::string tempName_;  // empty while the temporary has no name
    int tempIn_ = -1;       // the folder tempName_ is in
    Mode mode_;
    UniqueFd fd_;
    SystemError error_;
    std::uint64_t reserved_ = 0;
    bool committed_ = false;
};

}  // namespace platform
