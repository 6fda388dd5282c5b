#pragma once
// Whether a file system keeps the inode numbers it gives its items. Most do
// (ext4, xfs, btrfs, tmpfs, nfs, ntfs3, NTFS through FUSE): an item keeps its
// number as long as it exists. Those without inodes on disk number an item
// afresh each time the kernel reads it in, so the same file has another
// number once the kernel let go of it (memory pressure): FAT and exFAT, by
// the kernel or through FUSE (a USB disk as it mounts), and a share mounted
// with "noserverino". There the number tells nothing about an item shown
// earlier; they hold no hard links either, and FAT and exFAT no links or
// owners at all.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class FileSystemTraits {
public:
    // Whether the mount `mountId` (0 where it is not known: then the first
    // mount of device `dev`) keeps inode numbers. Taken once a mount and
    // taken again once the mount table changed, since a mount ID and a
    // device number are given again to the next mount. True where the
    // mount cannot be told: the stricter comparison.
    static bool keepsInodeNumbers(std::uint64_t mountId, std::uint64_t dev);

    // From a mount's file system type as mountinfo lists it ("vfat",
    // "fuseblk", "fuse.exfat"), its super-block options and, for FUSE on a
    // block device whose type names no file system, the type found on that
    // device ("exfat", "vfat"; empty when unknown).
    static bool keepsInodeNumbers(std::string_view fsType, std::string_view superOptions, std::string_view deviceType);

    // The file system a volume's first sector shows: "exfat", "vfat",
    // "ntfs", or empty.
    static std::string bootSectorType(std::string_view firstSector);
};

}  // namespace platform
