#pragma once
// Writes a file that replaces (or newly creates) a name in a folder without
// ever harming what stood there: the bytes go to a fresh temporary file in
// the same folder (created exclusively, mode 0600) and are renamed over the
// name only by commit(). Anything short of a commit removes the temporary
// file alone. Nothing is ever written through an existing inode, so a hard
// link at the name cannot carry the write elsewhere.
//
// A process killed while its temporary has a name leaves it behind. Before
// the temporary ever gets a name it is marked (an extended attribute that
// names the hidden name it is about to take) and locked for as long as its
// writer lives, so that what a killed writer left is told for certain from
// a user's file of a similar name: only a file that names itself in its mark
// and that no one holds is removed. A mark is believed only where no one
// else could have set it: on a file of the user who reads it, or, read by
// root, in the namespace only root writes to (trusted.*), which root marks
// too. Where the file system keeps no extended attributes (exFAT through
// FUSE as USB disks mount, vfat, some network ones) a record beside the name
// says the same (LeftoverRecord).
//
// Such file systems often have no unnamed file, no hard link and no rename on
// a condition either. Every commit then still does what it does elsewhere:
// a named temporary is renamed onto a name found free, and commitOver takes
// the file meant out of the name, checks it, and puts the new one in, the
// record keeping the way back until the old file is gone.
#include "platform/system/LeftoverRecord.h"
#include "platform/system/OwnTemporaries.h"
#include "platform/system/UniqueFd.h"

#include <sys/types.h>
#include <cerrno>
#include <cstdint>
#include <string>

namespace platform {

class ReplacingFile {
public:
    enum class Mode { Replace, NoReplace };
    // Named: the temporary has a hidden name from the start. Unnamed (the
    // default): it has no name at all until commit (O_TMPFILE), so a process
    // killed while writing a large file leaves nothing behind; where the file
    // system can't make one, a named temporary is used instead.
    enum class Temporary { Named, Unnamed };

    // folderFd is borrowed and must outlive this object. name is one
    // component (no "/"). On failure valid() is false and error() says why.
    ReplacingFile(int folderFd, std::string name, Mode mode = Mode::Replace, Temporary temporary = Temporary::Unnamed);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    bool valid() const { return fd_.valid(); }
    // Open for reading and writing, so a writer can read back what it wrote.
    int fd() const { return fd_.get(); }
    int error() const { return error_; }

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
    // the call can't bring the old name back. False leaves the name as it was.
    bool commit(bool sync = false);
    // commit(), replacing the name only while it holds the file (device,
    // inode). The new file is exchanged with whatever the name holds, and
    // what came out is then checked: another file found there goes straight
    // back, so no moment is left in which a file put at the name by someone
    // else could be replaced. False with error() kNotTheFile then, or ENOENT
    // when nothing is at the name.
    static constexpr int kNotTheFile = ESTALE;
    // The folder's file system gives no safe way to replace a file: no
    // exchange, and no record of the way back could be kept.
    static constexpr int kCannotReplaceSafely = ENOTRECOVERABLE;
    // What a failure of a writer says to a user: the system's words, but for
    // kCannotReplaceSafely.
    static std::string describe(int error);
    // The extended attribute a temporary is marked with.
    static constexpr const char* kMarkAttribute = OwnTemporaries::kMarkAttribute;
    bool commitOver(dev_t device, ino_t inode, bool sync = false);

    // Removes what killed writers of `name` left in the folder: their
    // temporaries, and the file a commitOver took out of the name but did not
    // remove yet (the new file at the name records which file that is and
    // where it went). Looks only under the few steady names writers take
    // first, never through the whole folder, so it costs the same in a
    // folder of any size; every writer already removes, when it starts, the
    // temporaries killed writers of its name left there.
    static void removeLeftovers(int folderFd, const std::string& name);

    // Brings a folder's entries to the disk; `folderFd` may be a path-only
    // descriptor.
    static void syncFolder(int folderFd);

private:
    void discard();
    bool openNamed();
    bool openUnnamed();
    // Links the unnamed temporary under a hidden name, marking it first with
    // that name and `aside` (what commitOver expects to find there after the
    // exchange). Steady names are tried first, where a later writer looks
    // for them.
    bool giveName(const std::string& aside);
    void removeAbandonedTemporaries();
    void settle();
    bool finishData(bool sync);
    bool commitOverByMoves(dev_t device, ino_t inode, bool sync);
    bool nameByCopy();

    int folderFd_;
    std::string name_;
    std::string tempName_;  // empty while an unnamed temporary has no name
    Mode mode_;
    UniqueFd fd_;
    int error_ = 0;
    std::uint64_t reserved_ = 0;
    bool committed_ = false;
    bool marked_ = false;    // marked and locked: it has, or is about to have, a hidden name
    LeftoverRecord record_;  // where the mark can't be set
};

}  // namespace platform
