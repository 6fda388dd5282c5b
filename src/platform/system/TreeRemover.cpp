#include "platform/system/TreeRemover.h"

#include "platform/system/UniqueFd.h"
#include "platform/system/VolumeList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Folders held open at once along one branch; deeper content is left and
// reported rather than risking the process's descriptor limit.
constexpr int kMaxDepth = 256;

struct Place {
    dev_t dev;
    std::uint64_t mountId;
};

bool placeOf(int dirfd, const char* name, int flags, Place& out, struct stat* st = nullptr) {
    struct statx sx;
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return false;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    if (st) {
        std::memset(st, 0, sizeof *st);
        st->st_mode = sx.stx_mode;
        st->st_ino = sx.stx_ino;
        st->st_dev = out.dev;
    }
    return true;
}

bool samePlace(const Place& a, const Place& b) {
    return a.dev == b.dev && (a.mountId == 0 || b.mountId == 0 || a.mountId == b.mountId);
}

class Walk {
public:
    explicit Walk(TreeRemover::Report& report) : report_(report) {}

    // Empties the folder open at `fd` (at `path`, for the report). True when
    // everything in it went.
    bool empty(int fd, const std::string& path, const Place& top, int depth) {
        std::vector<std::string> names;
        {
            int listFd = ::dup(fd);
            DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
            if (!dir) {
                if (listFd >= 0) ::close(listFd);
                fail(path, errno);
                return false;
            }
            errno = 0;
            while (struct dirent* e = ::readdir(dir)) {
                const char* n = e->d_name;
                if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
                names.emplace_back(n);
                errno = 0;
            }
            const int err = errno;
            ::closedir(dir);
            if (err != 0) {
                fail(path, err);
                return false;
            }
        }
        bool all = true;
        for (const std::string& name : names) {
            const std::string childPath = path + "/" + name;
            struct stat st;
            Place here;
            if (!placeOf(fd, name.c_str(), 0, here, &st)) {
                if (errno == ENOENT) continue;  // gone meanwhile: what we wanted
                all = fail(childPath, errno);
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) all = fail(childPath, errno);
                continue;
            }
            all = removeFolder(fd, name, childPath, top, here, st, depth + 1) && all;
        }
        return all;
    }

    // Removes the folder `name` in `parentFd`, already examined (`here`, `st`).
    bool removeFolder(int parentFd, const std::string& name, const std::string& path, const Place& top,
                      const Place& here, const struct stat& st, int depth) {
        if (!samePlace(here, top)) return fail(path, EBUSY);  // something mounted here: never entered
        if (depth > kMaxDepth) return fail(path, ELOOP);
        UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return errno == ENOENT ? true : fail(path, errno);
        // The folder opened must be the one examined, not a swap made in between.
        struct stat opened;
        if (::fstat(fd.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
            return fail(path, EAGAIN);
        const bool emptied = empty(fd.get(), path, top, depth);
        fd.reset();
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
        // A folder left non-empty by a child already reported is not reported again.
        if (emptied || (errno != ENOTEMPTY && errno != EEXIST)) fail(path, errno);
        return false;
    }

private:
    bool fail(const std::string& path, int error) {
        report_.notDeleted.push_back({path, error});
        return false;
    }
    TreeRemover::Report& report_;
};

void removeCompanion(int parentFd, const std::string& name) {
    const std::string companion = "._" + name;
    struct stat st;
    if (::fstatat(parentFd, companion.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(parentFd, companion.c_str(), 0);
}

}  // namespace

TreeRemover::Report TreeRemover::remove(const std::string& path) {
    Report report;
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        // "/" or no item at all: the root of everything is never deleted.
        report.notDeleted.push_back({path.empty() ? std::string("/") : path, path == "/" ? EBUSY : EINVAL});
        return report;
    }
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..") {
        report.notDeleted.push_back({path, EINVAL});
        return report;
    }
    UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) {
        // Its folder already gone (deleted with it a moment ago): so is the item.
        if (errno == ENOENT) report.gone = true;
        else report.notDeleted.push_back({path, errno});
        return report;
    }
    struct stat st;
    Place here;
    if (!placeOf(parentFd.get(), name.c_str(), 0, here, &st)) {
        if (errno == ENOENT) report.gone = true;
        else report.notDeleted.push_back({path, errno});
        return report;
    }
    Walk walk(report);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd.get(), name.c_str(), 0) == 0 || errno == ENOENT) {
            report.gone = true;
            removeCompanion(parentFd.get(), name);
        } else {
            report.notDeleted.push_back({path, errno});
        }
        return report;
    }
    // A volume's root: its own mount, or one of the listed volumes.
    Place parentPlace;
    const bool mountRoot = !placeOf(parentFd.get(), "", AT_EMPTY_PATH, parentPlace) || !samePlace(here, parentPlace) ||
                           VolumeList::mounted()->findByMountPoint(path) != nullptr;
    if (mountRoot) {
        report.notDeleted.push_back({path, EBUSY});
        return report;
    }
    if (walk.removeFolder(parentFd.get(), name, path, here, here, st, 0)) {
        report.gone = true;
        removeCompanion(parentFd.get(), name);
    }
    return report;
}

}  // namespace platform
