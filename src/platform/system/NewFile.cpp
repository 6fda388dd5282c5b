#include "platform/system/NewFile.h"

#include "platform/system/NameMoves.h"
#include "platform/system/OwnTemporaries.h"
#include "platform/system/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// An unnamed file gets its name through its /proc link, which works without
// the privilege linkat(AT_EMPTY_PATH) needs; without /proc it could not be
// named, so a named temporary is made instead.
bool procFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

}  // namespace

bool SweptFolders::first(int folderFd) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return true;
    const std::lock_guard<std::mutex> lock(m_);
    return seen_.emplace(st.st_dev, st.st_ino).second;
}

NewFile::NewFile(int folderFd, std::string name, SweptFolders* swept)
    : folderFd_(folderFd), name_(std::move(name)), swept_(swept) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    if (procFdAvailable()) {
        const int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            return;
        }
        // Anything but a file system without unnamed files is the folder's own failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
            error_ = errno;
            return;
        }
    }
    openNamed();
}

NewFile::~NewFile() {
    if (committed_ || tempName_.empty() || !fd_.valid()) return;
    // Only the file written goes, should another have been put at its name.
    struct stat mine {};
    if (::fstat(fd_.get(), &mine) == 0) OwnTemporaries::removeIfSame(folderFd_, tempName_, mine);
}

bool NewFile::openNamed() {
    if (!swept_ || swept_->first(folderFd_)) OwnTemporaries::sweepCheckedNames(folderFd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = OwnTemporaries::checkedName(name_);
        const int fd = ::openat(folderFd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            // Held for as long as this writer lives: no one takes it for a leftover.
            OwnTemporaries::hold(fd);
            tempName_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    return false;
}

bool NewFile::setMode(mode_t mode) {
    if (!fd_.valid()) return false;
    if (::fchmod(fd_.get(), mode) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::commit(bool sync) {
    if (!fd_.valid() || committed_) return false;
    if (sync && ::fsync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    if (tempName_.empty()) {
        // One step: the link either makes the name or finds it taken.
        const std::string source = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, source.c_str(), folderFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error_ = errno;
            return false;
        }
    } else if (const int error = moveUnlessTaken(folderFd_, tempName_, folderFd_, name_); error != 0) {
        // Where the file system has no rename on a condition and no link, the
        // name is looked at just before a plain rename: only a program
        // racing for that very name in that instant could get in between.
        error_ = error;
        return false;
    }
    committed_ = true;
    fd_.reset();
    if (sync) ReplacingFile::syncFolder(folderFd_);
    return true;
}

}  // namespace platform
