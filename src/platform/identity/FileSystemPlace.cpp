#include "platform/identity/FileSystemPlace.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/identity/MountTable.h"
#include "platform/system/UniqueFd.h"

namespace platform {

namespace {

std::function<bool(dev_t, ino_t)>& mountProbe() {
    static std::function<bool(dev_t, ino_t)> probe;
    return probe;
}

std::atomic<bool> tableOnly{false};

// The mount of the folder `name` in `dirfd` (or `dirfd` itself with
// AT_EMPTY_PATH), looked up by the path the kernel gives its descriptor.
// 0 when it cannot be told.
std::uint64_t mountFromTable(int dirfd, const char* name, int flags) {
    UniqueFd own;
    int fd = dirfd;
    if (!(flags & AT_EMPTY_PATH) || name[0] != '\0') {
        own.reset(::openat(dirfd, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!own) return 0;
        fd = own.get();
    }
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
    // Not a path from the root (a folder deleted or out of reach): no answer.
    if (n <= 0 || size_t(n) >= path.size() || path[0] != '/') return 0;
    path.resize(size_t(n));
    return MountTable::readSystem().mountIdOf(path);
}

}  // namespace

void FileSystemPlace::setMountProbe(std::function<bool(dev_t, ino_t)> isMount) { mountProbe() = std::move(isMount); }

void FileSystemPlace::setMountTableOnly(bool only) { tableOnly = only; }

bool FileSystemPlace::of(int dirfd, const char* name, int flags, FileSystemPlace& out, struct stat* st) {
    struct statx sx;
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return false;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.mountId = (sx.stx_mask & STATX_MNT_ID) && !tableOnly ? sx.stx_mnt_id : 0;
    // Only folders are entered, so only theirs is worth the table's look-up.
    if (out.mountId == 0 && S_ISDIR(sx.stx_mode)) out.mountId = mountFromTable(dirfd, name, flags);
    const auto& probe = mountProbe();
    if (probe && S_ISDIR(sx.stx_mode) && probe(out.dev, sx.stx_ino)) {
        // Neither the device nor the mount of anything else.
        out.dev = makedev(~0u & 0xfffu, sx.stx_ino & 0xfffffu);
        out.mountId = ~std::uint64_t(0) - sx.stx_ino;
    }
    if (st) {
        std::memset(st, 0, sizeof *st);
        st->st_mode = sx.stx_mode;
        st->st_ino = sx.stx_ino;
        st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st->st_size = off_t(sx.stx_size);
        st->st_nlink = sx.stx_nlink;
        st->st_uid = sx.stx_uid;
        st->st_gid = sx.stx_gid;
        st->st_atim = {sx.stx_atime.tv_sec, long(sx.stx_atime.tv_nsec)};
        st->st_mtim = {sx.stx_mtime.tv_sec, long(sx.stx_mtime.tv_nsec)};
        st->st_ctim = {sx.stx_ctime.tv_sec, long(sx.stx_ctime.tv_nsec)};
    }
    return true;
}

}  // namespace platform
