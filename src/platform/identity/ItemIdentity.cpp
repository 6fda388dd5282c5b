#include "platform/identity/ItemIdentity.h"

#include "platform/identity/FileSystemTraits.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace platform {

bool ItemIdentity::sameItem(const ItemIdentity& other) const {
    if (!known() || dev != other.dev || (mountId != 0 && other.mountId != 0 && mountId != other.mountId)) return false;
    const bool bornDiffers = bornKnown && other.bornKnown && (bornSec != other.bornSec || bornNsec != other.bornNsec);
    const bool numbered = !inoKept || !other.inoKept;
    // Where either side lacks what tells an item without its number (an
    // identity from a folder's records), the number is all there is.
    if (!numbered || kind == 0 || other.kind == 0) return ino == other.ino && !bornDiffers;
    if (kind != other.kind || bornDiffers) return false;
    if (bornKnown && other.bornKnown) return true;
    // Without a birth time, a file's content time tells one made again
    // under the name (to the file system's resolution). A folder's moves with
    // every entry made in it, so there the kind and the walk are all.
    if (S_ISDIR(kind)) return true;
    return changedKnown && other.changedKnown && changedSec == other.changedSec && changedNsec == other.changedNsec;
}

namespace {

ItemIdentity taken(const struct statx& sx, const ItemIdentity* folder) {
    ItemIdentity id;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    id.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
        id.bornKnown = true;
    }
    id.inoKept = folder && folder->known() && folder->dev == id.dev && folder->mountId == id.mountId
                     ? folder->inoKept
                     : FileSystemTraits::keepsInodeNumbers(id.mountId, id.dev);
    if (!id.inoKept) {
        if (sx.stx_mask & STATX_TYPE) id.kind = static_cast<std::uint16_t>(sx.stx_mode & S_IFMT);
        if (sx.stx_mask & STATX_MTIME) {
            id.changedSec = sx.stx_mtime.tv_sec;
            id.changedNsec = sx.stx_mtime.tv_nsec;
            id.changedKnown = true;
        }
    }
    return id;
}

}  // namespace

ItemIdentity ItemIdentity::from(const struct statx& sx) { return taken(sx, nullptr); }

ItemIdentity ItemIdentity::from(const struct statx& sx, const ItemIdentity& folder) { return taken(sx, &folder); }

ItemIdentity ItemIdentity::at(int dirfd, const char* name) {
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dirfd, name, flags, kStatxMask, &sx) != 0) return {};
    return from(sx);
}

ItemIdentity ItemIdentity::at(int dirfd, const char* name, const ItemIdentity& folder) {
    struct statx sx {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) return {};
    return from(sx, folder);
}

ItemIdentity ItemIdentity::ofPath(const char* absolutePath) { return at(AT_FDCWD, absolutePath); }

}  // namespace platform
