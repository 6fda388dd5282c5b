#pragma once
// Writes a file that replaces (or newly creates) a name in a folder without
// ever harming what stood there: the bytes go to a fresh temporary file in
// the same folder (created exclusively, mode 0600) and are renamed over the
// name only by commit(). Anything short of a commit removes the temporary
// file alone. Nothing is ever written through an existing inode, so a hard
// link at the name cannot carry the write elsewhere.
#include "platform/system/UniqueFd.h"

#include <string>
#include <sys/types.h>

namespace platform {

class ReplacingFile {
public:
    enum class Mode { Replace, NoReplace };

    // folderFd is borrowed and must outlive this object. name is one
    // component (no "/"). On failure valid() is false and error() says why.
    ReplacingFile(int folderFd, std::string name, Mode mode = Mode::Replace);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    int error() const { return error_; }
    const std::string& temporaryName() const { return tempName_; }

    // Writes everything or fails (errno kept in error()).
    bool write(const void* data, std::size_t size);
    // Sets the final mode (before commit, so the name never shows a wider one).
    bool setMode(mode_t mode);
    // fsync when asked, then rename over (or, NoReplace, exclusively onto)
    // the name. False leaves the name as it was.
    bool commit(bool sync = false);

private:
    void discard();

    int folderFd_;
    std::string name_;
    std::string tempName_;
    Mode mode_;
    UniqueFd fd_;
    int error_ = 0;
    bool committed_ = false;
};

} // namespace platform
