#include "update/StagingFolder.h"

#include "platform/system/NameMoves.h"
#include "platform/writing/OwnTemporaries.h"
#include "update/FolderNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace update {

namespace {

using platform::UniqueFd;

// The mark: a name in the user's namespace of extended attributes, set
// only by this program, on its own folders.
const char* const kMark = "user.vantorel.unpacking";
const char kMarkValue[] = "1";

// Where the file system keeps no extended attribute (exFAT or FAT on a USB
// disk), the mark is a file of ours inside the folder, made before anything
// else is put there.
const char* const kMarkFile = ".vantorel-unpacking";

bool isMarked(int fd) {
    char value[sizeof(kMarkValue)] = {};
    const ssize_t n = ::fgetxattr(fd, kMark, value, sizeof(value));
    if (n == ssize_t(sizeof(kMarkValue) - 1) && std::memcmp(value, kMarkValue, std::size_t(n)) == 0) return true;
    if (n >= 0 || !platform::notSupportedHere(errno)) return false;
    struct stat st {};
    return ::fstatat(fd, kMarkFile, &st, AT_SYMLINK_NOFOLLOW) == 0 && platform::OwnTemporaries::ours(st) &&
           st.st_nlink == 1;
}

// Empties the folder open at `fd`: never enters a link or another file
// system.
void removeContents(int fd, dev_t device) {
    // What cannot be listed stays, and so does the folder holding it.
    std::vector<std::string> names;
    folderNames(fd, names);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) continue;
            UniqueFd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // A folder of ours the release made unreadable is opened up to go.
            if (!sub && errno == EACCES && st.st_uid == ::geteuid() && ::fchmodat(fd, name.c_str(), 0700, 0) == 0)
                sub.reset(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub) continue;
            removeContents(sub.get(), device);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

// Removes `name` in `rootFd`, open at `fd`, as long as the name still leads
// to that folder.
void removeFolder(int rootFd, const std::string& name, int fd) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0) return;
    removeContents(fd, held.st_dev);
    if (::fstatat(rootFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

StagingFolder::~StagingFolder() { remove(); }

bool StagingFolder::make(int rootFd, const std::string& rootPath) {
    std::string pattern = rootPath + (rootPath == "/" ? "" : "/") + kPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    const std::string name = pattern.substr(pattern.find_last_of('/') + 1);
    UniqueFd fd(::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (fd) ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
        return false;
    }
    if (::fsetxattr(fd.get(), kMark, kMarkValue, sizeof(kMarkValue) - 1, 0) != 0 && platform::notSupportedHere(errno))
        UniqueFd(::openat(fd.get(), kMarkFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    rootFd_ = rootFd;
    path_ = pattern;
    name_ = name;
    fd_ = std::move(fd);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool StagingFolder::unmark() {
    if (!fd_) return false;
    if (::unlinkat(fd_.get(), kMarkFile, 0) != 0 && errno != ENOENT) return false;
    return ::fremovexattr(fd_.get(), kMark) == 0 || errno == ENODATA || platform::notSupportedHere(errno);
}

void StagingFolder::remove() {
    if (!fd_) return;
    removeFolder(rootFd_, name_, fd_.get());
    keep();
}

void StagingFolder::keep() {
    fd_.reset();
    path_.clear();
    name_.clear();
}

void StagingFolder::removeLeftovers(int rootFd) {
    const std::string prefix = kPrefix;
    std::vector<std::string> names;
    folderNames(rootFd, names);
    for (const std::string& name : names) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const UniqueFd fd(::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || !isMarked(fd.get())) continue;
        // Held by a run still at work: not a leftover.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        removeFolder(rootFd, name, fd.get());
    }
}

}  // namespace update
