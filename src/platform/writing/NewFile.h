#pragma once
// Writes a file that appears at its name only whole and never in place of
// anything: ReplacingFile's one way, with a commit that fails when the name
// is taken. Where the file system can make a file without a name, it has
// none until a single link gives it its name, and a writer stopped, failed
// or killed at any moment leaves nothing behind; elsewhere (FUSE ones such
// as a USB disk's exFAT, vfat, some network ones) its temporary is one of
// OwnTemporaries' form, which the next writer into that folder removes.
#include "platform/writing/ReplacingFile.h"

#include <sys/types.h>

#include <string>

namespace platform {

class NewFile {
public:
    // folderFd is borrowed and must outlive this object; name is one
    // component (no "/"). `swept` (borrowed, may be null: then every writer
    // looks) says where leftovers were looked for already; `temporariesFd`
    // (optional, on the same file system) is where a named temporary is
    // made. On failure valid() is false and error() says why.
    NewFile(int folderFd, std::string name, SweptFolders* swept = nullptr, int temporariesFd = -1);

    bool valid() const { return file_.valid(); }
    // Open for reading and writing.
    int fd() const { return file_.fd(); }
    SystemError error() const { return file_.error(); }
    // Whether the file has a name before its commit (a named temporary).
    bool named() const { return file_.named(); }

    // Sets the final mode (before commit, so the name never shows a wider one).
    bool setMode(mode_t mode) { return file_.setMode(mode); }
    // Gives the file its name (with sync, its data and the folder's entry
    // reach the disk first and after). False leaves the name as it was:
    // EEXIST when it is taken, the file still open and uncommitted.
    bool commit(bool sync = false) { return file_.commit(sync); }

private:
    SweptFolders own_;  // where no job says which folders were looked at
    ReplacingFile file_;
};

}  // namespace platform
