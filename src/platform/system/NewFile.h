#pragma once
// Writes a file that appears at its name only whole and never in place of
// anything: the bytes go to a file with no name at all (O_TMPFILE), which a
// single link gives its name at commit, failing when the name is taken. A
// writer stopped, failed or killed at any moment leaves nothing behind, and
// there is nothing to mark, lock, rename or clean.
//
// A file system that can't make a file without a name (FUSE ones such as a
// USB disk's exFAT, vfat, some network ones) gets a named temporary beside
// the name instead, held locked by its writer, given the name by a rename
// that fails when the name is taken, else by a link, else (where neither is
// offered) by a plain rename onto a name found free just before. A writer
// killed there leaves its temporary, under a checked name (OwnTemporaries:
// no extended attribute needed); the first named temporary a job makes in a
// folder removes the leftovers there, once.
#include "platform/system/UniqueFd.h"

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace platform {

// The folders whose leftovers one job (a duplicate, an extraction) has
// removed already, so that each is read once however many files go into
// it. Shared by the job's threads.
class SweptFolders {
public:
    // True the first time `folderFd`'s folder is asked about.
    bool first(int folderFd);

private:
    std::mutex m_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

class NewFile {
public:
    // folderFd is borrowed and must outlive this object; name is one
    // component (no "/"). `swept` (borrowed, may be null: then every named
    // temporary looks) says where leftovers were looked for already. On
    // failure valid() is false and error() says why.
    NewFile(int folderFd, std::string name, SweptFolders* swept = nullptr);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    bool valid() const { return fd_.valid(); }
    // Open for reading and writing.
    int fd() const { return fd_.get(); }
    int error() const { return error_; }
    // Whether the file has a name before its commit (a named temporary).
    bool named() const { return !tempName_.empty(); }

    // Sets the final mode (before commit, so the name never shows a wider one).
    bool setMode(mode_t mode);
    // Gives the file its name (with sync, its data and the folder's entry
    // reach the disk first and after). False leaves the name as it was:
    // EEXIST when it is taken, the file still open and uncommitted.
    bool commit(bool sync = false);

private:
    bool openNamed();

    int folderFd_;
    std::string name_;
    SweptFolders* swept_;
    std::string tempName_;  // empty while the file has no name
    UniqueFd fd_;
    int error_ = 0;
    bool committed_ = false;
};

}  // namespace platform
