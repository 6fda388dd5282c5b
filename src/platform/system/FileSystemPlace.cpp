/*
 * Fills a FileSystemPlace from one statx call that never follows a final link, and can turn the
 * same answer into a struct stat. A probe installed by a test gives chosen folders a place of
 * their own.
 */
#include "platform/system/FileSystemPlace.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cstring>

namespace platform {

namespace {

std::function<bool(dev_t, ino_t)>& mountProbe() {
    static std::function<bool(dev_t, ino_t)> probe;
    return probe;
}

}  // namespace

void FileSystemPlace::setMountProbe(std::function<bool(dev_t, ino_t)> isMount) { mountProbe() = std::move(isMount); }

bool FileSystemPlace::of(int dirfd, const char* name, int flags, FileSystemPlace& out, struct stat* st) {
    struct statx sx;
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return false;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // When the kernel leaves STATX_MNT_ID out of the returned mask, mountId is 0, which sameAs
    // treats as matching any mount.
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    const auto& probe = mountProbe();
    if (probe && S_ISDIR(sx.stx_mode) && probe(out.dev, sx.stx_ino)) {
        // Neither the device nor the mount of anything else.
        out.dev = makedev(~0u & 0xfffu, sx.stx_ino & 0xfffffu);
        out.mountId = ~std::uint64_t(0) - sx.stx_ino;
    }
    if (st) {
        // Fields statx does not supply stay zero. st_dev keeps the real device even when the probe
        // changed the place.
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
