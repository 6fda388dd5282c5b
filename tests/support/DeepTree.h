#pragma once
// Trees deeper than PATH_MAX allows to name, built and removed through
// descriptors, and a guard that lowers the descriptor limit for one test.
#include "platform/system/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

// Makes `depth` nested folders named `name` below `dir`; in each, when
// `fileBytes` is not empty, a file "f" holding them, and when `withLeaf`,
// a sibling folder "leaf" holding one more such file. Returns false on failure.
inline bool makeDeepTree(const std::string& dir, int depth, const std::string& name, const std::string& fileBytes,
                         bool withLeaf = false) {
    platform::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    auto putFile = [&](int at) {
        platform::UniqueFd f(::openat(at, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!f) return false;
        bool ok = ::write(f.get(), fileBytes.data(), fileBytes.size()) == static_cast<ssize_t>(fileBytes.size());
        return f.close() == 0 && ok;
    };
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(fd.get(), name.c_str(), 0755) != 0) break;
        if (withLeaf) {
            if (::mkdirat(fd.get(), "leaf", 0755) != 0) break;
            const platform::UniqueFd leaf(::openat(fd.get(), "leaf", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!leaf || !(fileBytes.empty() || putFile(leaf.get()))) break;
        }
        fd = platform::UniqueFd(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return false;
        if (!fileBytes.empty() && !putFile(fd.get())) break;
        if (i + 1 == depth) return true;
    }
    return false;
}

// Empties the folder open at `fd` however deep it goes, one level of
// descriptors at a time (closes `fd`). A folder a test made unwritable or
// unreadable is opened up first.
inline void removeContentsAt(int fd) {
    platform::UniqueFd owned(fd);
    ::fchmod(fd, 0700);
    DIR* d = ::fdopendir(fd);
    if (!d) return;
    owned.release();  // the stream closes it now
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    int dfd = ::dirfd(d);
    for (const auto& n : names) {
        if (::unlinkat(dfd, n.c_str(), 0) == 0) continue;
        int sub = ::openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) removeContentsAt(sub);
        ::unlinkat(dfd, n.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

inline void removeDeepContents(const std::string& dir) {
    ::chmod(dir.c_str(), 0700);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) removeContentsAt(fd);
}

// A test's scratch folder and everything in it, without a shell.
inline void removeTree(const std::string& dir) {
    removeDeepContents(dir);
    ::rmdir(dir.c_str());
}

// Lowers the soft limit on open descriptors for its lifetime so that
// exactly `more` further descriptors can be opened: the free numbers below
// the highest one in use are filled first.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int more) {
        int highest = -1;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            const int own = ::dirfd(d);
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                int fd = std::atoi(e->d_name);
                if (fd != own && fd > highest) highest = fd;
            }
            ::closedir(d);
        }
        for (;;) {
            platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!fd || fd.get() > highest) break;
            fillers_.push_back(std::move(fd));
        }
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lim = saved_;
        lim.rlim_cur = static_cast<rlim_t>(highest + 1 + more);
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
    }
    ~DescriptorLimit() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        fillers_.clear();
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
    std::vector<platform::UniqueFd> fillers_;
};

}  // namespace coretest
