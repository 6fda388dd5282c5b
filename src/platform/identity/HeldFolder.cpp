/*
 * Opens folders as O_PATH descriptors and pairs each with a path for display and an identity taken
 * when it was opened. Every way in (open, openTyped, of, child, parent, duplicate) ends in the
 * private constructor. That constructor drops a descriptor whose identity or status cannot be
 * read, or that is not a directory, and keeps the reason in error_. After open(), lookups go
 * through openat on the held descriptor, never through the path.
 */
#include "platform/identity/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace platform {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
    // The root needs its own case to avoid "//name": joined("/", "a") gives "/a", and joined("/x",
    // "a") gives "/x/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The path shown for a folder opened by a path: without "." and ".." steps
// or a last slash.
std::string normalShown(const std::string& absolutePath) {
    // lexically_normal works on the text only, so "/a/b/../c/" becomes "/a/c/" whatever links lie
    // on the way; the last slash is then dropped, while "/" stays as it is.
    std::string shown = std::filesystem::path(absolutePath).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
}

}  // namespace

HeldFolder::HeldFolder(UniqueFd fd, std::string path, SystemError error)
    : fd_(std::move(fd)), path_(std::move(path)), error_(error) {
    if (!fd_) return;
    identity_ = ItemIdentity::of(fd_.get());
    struct stat st {};
    if (!identity_.known() || ::fstat(fd_.get(), &st) != 0) {
        // When errno is zero, ENOENT is stored, so an empty hold never reports no error.
        error_ = errno ? errno : ENOENT;
        fd_.reset();
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        error_ = ENOTDIR;
        fd_.reset();
        return;
    }
    // Clears any error passed in, so a valid hold reports none.
    error_ = SystemError();
}

HeldFolder HeldFolder::open(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') return HeldFolder(UniqueFd(), absolutePath, EINVAL);
    UniqueFd fd(::open(absolutePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int error = fd ? 0 : errno;
    return HeldFolder(std::move(fd), normalShown(absolutePath), error);
}

HeldFolder HeldFolder::openTyped(const std::string& path) const {
    if (!path.empty() && path.front() == '/') return open(path);
    if (path.empty()) return duplicate();
    // An empty hold passes on its own path and error unchanged.
    if (!fd_) return HeldFolder(UniqueFd(), path_, error_);
    UniqueFd fd(::openat(fd_.get(), path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int error = fd ? 0 : errno;
    return HeldFolder(std::move(fd), normalShown(joined(path_, path)), error);
}

HeldFolder HeldFolder::of(int folderFd, std::string path) {
    UniqueFd fd(folderFd >= 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : -1);
    const int error = fd ? 0 : (folderFd >= 0 ? errno : EBADF);
    return HeldFolder(std::move(fd), std::move(path), error);
}

HeldFolder HeldFolder::child(const std::string& name, const ItemIdentity* expected) const {
    if (!fd_) return HeldFolder(UniqueFd(), path_, error_);
    // Only a single real component is accepted, so the result is always a direct child.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return HeldFolder(UniqueFd(), path_, EINVAL);
    UniqueFd fd(::openat(fd_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link at the name is not the folder listed there.
    SystemError error;
    if (!fd)
        error = (errno == ELOOP || errno == ENOTDIR) && expected ? SystemError(SystemError::Reason::NotShown) : errno;
    HeldFolder held(std::move(fd), joined(path_, name), error);
    if (held.valid() && expected && expected->known() && !held.identity_.sameItem(*expected))
        return HeldFolder(UniqueFd(), held.path_, SystemError::Reason::NotShown);
    return held;
}

HeldFolder HeldFolder::parent() const {
    if (!fd_) return HeldFolder(UniqueFd(), path_, error_);
    const std::size_t slash = path_.rfind('/');
    // The path is cut as text ("/a/b" gives "/a", "/a" gives "/"), while the descriptor comes from
    // the kernel's "..".
    std::string above = slash != std::string::npos && slash > 0 ? path_.substr(0, slash) : std::string(1, '/');
    UniqueFd fd(::openat(fd_.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int error = fd ? 0 : errno;
    return HeldFolder(std::move(fd), std::move(above), error);
}

HeldFolder HeldFolder::duplicate() const { return fd_ ? of(fd_.get(), path_) : HeldFolder(UniqueFd(), path_, error_); }

std::string HeldFolder::pathNow() const {
    if (!fd_) return {};
    std::string target(4096, '\0');
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    const ssize_t n = ::readlink(self.c_str(), target.data(), target.size());
    // A result that fills the whole buffer may be cut short, so it is rejected.
    if (n <= 0 || std::size_t(n) >= target.size() || target[0] != '/') return {};
    target.resize(std::size_t(n));
    // A folder removed since is named with a mark after its old path.
    if (ItemIdentity::ofPath(target.c_str()).sameItem(identity_)) return target;
    return {};
}

UniqueFd HeldFolder::openForListing(SystemError& err) const {
    if (!fd_) {
        err = error_;
        return UniqueFd();
    }
    // An O_PATH descriptor cannot be read, so "." is reopened through it to get a readable
    // descriptor on the same folder.
    UniqueFd fd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    err = fd ? SystemError() : SystemError(errno);
    return fd;
}

}  // namespace platform
