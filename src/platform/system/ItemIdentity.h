#pragma once
// Which item a name led to at one moment: its device, inode and the mount it
// was reached through. Kept with what is shown of an item, so a later
// command can tell the very item it showed from another one that took its
// name since (a file recreated, a folder swapped for a link).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace platform {

struct ItemIdentity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t mountId = 0;  // 0 where statx does not tell it
    // When the inode was made, where the file system keeps it: an inode
    // number freed and given to a new file is told apart by it.
    std::int64_t bornSec = 0;
    std::uint32_t bornNsec = 0;
    bool bornKnown = false;

    // False for an identity never taken: nothing can be proven to match it.
    bool known() const { return ino != 0; }
    // The same item. A mount that one side could not tell is not compared.
    bool sameItem(const ItemIdentity& other) const {
        return known() && dev == other.dev && ino == other.ino &&
               (mountId == 0 || other.mountId == 0 || mountId == other.mountId) &&
               (!bornKnown || !other.bornKnown || (bornSec == other.bornSec && bornNsec == other.bornNsec));
    }

    // The item `name` in the folder `dirfd` (with an empty name, `dirfd`
    // itself), never following a last link. Unknown (with errno set) when it
    // cannot be examined.
    static ItemIdentity at(int dirfd, const char* name);
    static ItemIdentity of(int fd) { return at(fd, ""); }
    // The item at `absolutePath`, never following a last link.
    static ItemIdentity ofPath(const char* absolutePath);
    // The identity statx gave (with STATX_INO, and STATX_MNT_ID and
    // STATX_BTIME where wanted).
    static ItemIdentity from(const struct statx& sx);
};

}  // namespace platform
