#include "platform/identity/RootedFolderOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

namespace platform {

namespace {

// O_PATH: a folder open for walking needs only search permission, not read.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openChild(int parent, const std::string& name, bool create, mode_t mode, bool* made = nullptr) {
    int fd = ::openat(parent, name.c_str(), kFolderFlags);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
    if (::mkdirat(parent, name.c_str(), mode) == 0) {
        if (made) *made = true;
    } else if (errno != EEXIST) {
        return -1;
    }
    return ::openat(parent, name.c_str(), kFolderFlags);
}

}  // namespace

bool RootedFolderOpener::isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string RootedFolderOpener::pathThrough(int folderFd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
}

bool RootedFolderOpener::openRoot(const std::string& rootPath, bool create) {
    chain_.clear();
    root_.reset();
    rootPath_ = rootPath;
    if (rootPath.empty()) {
        errno = ENOENT;
        return false;
    }
    int fd = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdir(rootPath.c_str(), 0777) != 0 && errno != EEXIST) return false;
        fd = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    root_.reset(fd);
    return true;
}

void RootedFolderOpener::adoptRoot(UniqueFd root, std::string rootPath) {
    chain_.clear();
    root_ = std::move(root);
    rootPath_ = std::move(rootPath);
}

void RootedFolderOpener::forget() { chain_.clear(); }

int RootedFolderOpener::open(const std::vector<std::string>& components, bool create, mode_t mode) {
    if (!root_.valid()) {
        errno = EBADF;
        return -1;
    }
    for (const auto& c : components) {
        if (!isPlainName(c)) {
            errno = EINVAL;
            return -1;
        }
    }
    const std::size_t keptBefore = chain_.size();
    int fd = walk(components, create, mode);
    // A kept folder that was removed meanwhile cannot take new items: start
    // again from the root once, which opens (or makes) its replacement.
    if (fd < 0 && errno == ENOENT && keptBefore > 0) {
        chain_.clear();
        fd = walk(components, create, mode);
    }
    return fd;
}

int RootedFolderOpener::walk(const std::vector<std::string>& components, bool create, mode_t mode) {
    std::size_t common = 0;
    while (common < chain_.size() && common < components.size() && chain_[common].name == components[common]) ++common;
    // A path that ends inside the kept one reuses it as it is when its last
    // level is held; otherwise the kept path is cut back to the shared part.
    if (common == components.size() && common > 0 && chain_[common - 1].fd.valid()) return chain_[common - 1].fd.get();
    if (components.empty()) return root_.get();
    chain_.resize(common);

    // The nearest held level to start from; unheld middle levels in between
    // are opened again by name on the way down.
    std::size_t base = common;
    while (base > 0 && !chain_[base - 1].fd.valid()) --base;
    UniqueFd temp;  // a level opened again that is not kept
    int cur = base == 0 ? root_.get() : chain_[base - 1].fd.get();
    for (std::size_t i = base; i < common; ++i) {
        int fd = openChild(cur, chain_[i].name, false, mode);
        if (fd < 0) {
            chain_.resize(i);
            return -1;
        }
        if (i + 1 == common) {
            chain_[i].fd.reset(fd);
            cur = fd;
        } else {
            temp.reset(fd);
            cur = fd;
        }
    }
    for (std::size_t i = common; i < components.size(); ++i) {
        bool made = false;
        int fd = openChild(cur, components[i], create, mode, &made);
        if (made && madeLog_) {
            std::string path;
            for (std::size_t k = 0; k <= i; ++k) path += (k ? "/" : "") + components[k];
            madeLog_->push_back(std::move(path));
        }
        if (fd < 0) return -1;
        // Past the held levels only the deepest descriptor stays open.
        if (!chain_.empty() && chain_.size() > kHeldLevels) chain_.back().fd.reset();
        chain_.push_back({components[i], UniqueFd(fd)});
        cur = fd;
    }
    return cur;
}

}  // namespace platform
