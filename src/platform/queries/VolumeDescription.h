#pragma once
// What the system says of a mounted volume, as "Key: Value" lines ending in
// carriage returns: Device Node, Mount Point, File System, Volume Name,
// UUID, Total Size, Free Space, Read-Only, Removable. Read from the volume
// list, statvfs and sysfs; no program is run.
#include <cstdint>
#include <string>

namespace platform {

struct Volume;

struct VolumeSpace {
    bool known = false;
    std::uint64_t totalBytes = 0;
    std::uint64_t usedBytes = 0;
    std::uint64_t freeBytes = 0;  // available to an ordinary user
};

class VolumeDescription {
public:
    static std::string describe(const Volume& volume, const std::string& sysRoot = "/sys",
                                const std::string& byUuidDir = "/dev/disk/by-uuid");
    // The one line of the file-system type: "File System: ext4\r".
    static std::string fileSystemLine(const Volume& volume);
    // The volume's space by statvfs of its mount point.
    static VolumeSpace space(const std::string& mountPoint);
    // The space of the volume an open descriptor lies on (O_PATH serves).
    static VolumeSpace spaceOf(int fd);
};

}  // namespace platform
