/*
 * Turns a statx result into an ItemIdentity; at() asks statx about one name under a folder without
 * following a last link, and ofPath() does the same for an absolute path.
 */
#include "platform/system/ItemIdentity.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace platform {

ItemIdentity ItemIdentity::from(const struct statx& sx) {
    ItemIdentity id;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    // Left 0 when statx did not report it, so sameItem() skips the mount comparison.
    id.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
        id.bornKnown = true;
    }
    return id;
}

ItemIdentity ItemIdentity::at(int dirfd, const char* name) {
    struct statx sx {};
    // With an empty name, AT_EMPTY_PATH makes statx examine dirfd itself.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    // On failure the identity stays default with inode 0, so known() is false.
    if (::statx(dirfd, name, flags, STATX_INO | STATX_MNT_ID | STATX_BTIME, &sx) != 0) return {};
    return from(sx);
}

ItemIdentity ItemIdentity::ofPath(const char* absolutePath) { return at(AT_FDCWD, absolutePath); }

}  // namespace platform
