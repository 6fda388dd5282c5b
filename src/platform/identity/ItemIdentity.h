#pragma once
// Which item a name led to at one moment: its device, inode and the mount it
// was reached through. Kept with what is shown of an item, so a later
// command can tell the very item it showed from another one that took its
// name since (a file recreated, a folder swapped for a link).
//
// On a file system that numbers an item afresh each time the kernel reads
// it in (FAT and exFAT, a USB disk as it mounts; see FileSystemTraits), the
// inode number tells nothing about an item shown earlier. There the item is
// told by its kind and the times the file system keeps with it instead; the
// walk to it from a held folder, never through a link, is the rest of the
// proof, and such a file system holds no hard link to swap one item for.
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
    // Taken only where the inode number is not kept: the time of the last
    // change of content, and (below) the kind.
    std::int64_t changedSec = 0;
    std::uint32_t bornNsec = 0;
    std::uint32_t changedNsec = 0;
    // The S_IFMT bits, 0 when unknown. A big folder keeps one identity a row
    // (and one an entry while it is listed): packed, so that keeping kinds
    // and times costs each 16 bytes, not 32.
    std::uint16_t kind = 0;
    bool bornKnown : 1 = false;
    bool changedKnown : 1 = false;
    // False on a file system that numbers its items afresh.
    bool inoKept : 1 = true;

    // False for an identity never taken: nothing can be proven to match it.
    bool known() const { return ino != 0; }
    // The same item. A mount that one side could not tell is not compared.
    bool sameItem(const ItemIdentity& other) const;

    // The item `name` in the folder `dirfd` (with an empty name, `dirfd`
    // itself), never following a last link. Unknown (with errno set) when it
    // cannot be examined.
    static ItemIdentity at(int dirfd, const char* name);
    // The same, for an entry of the folder whose identity is `folder`: an
    // entry on the folder's mount takes its verdict on inode numbers rather
    // than asking the mount table again (a big folder's every entry).
    static ItemIdentity at(int dirfd, const char* name, const ItemIdentity& folder);
    static ItemIdentity of(int fd) { return at(fd, ""); }
    // The item at `absolutePath`, never following a last link.
    static ItemIdentity ofPath(const char* absolutePath);
    // The identity statx gave (with STATX_INO, and STATX_MNT_ID, STATX_BTIME,
    // STATX_TYPE and STATX_MTIME where wanted).
    static ItemIdentity from(const struct statx& sx);
    static ItemIdentity from(const struct statx& sx, const ItemIdentity& folder);
    // What statx is asked for to take a whole identity.
    static constexpr unsigned kStatxMask = STATX_TYPE | STATX_INO | STATX_MNT_ID | STATX_BTIME | STATX_MTIME;
};

}  // namespace platform
