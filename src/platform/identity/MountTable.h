#pragma once
// The mounts of this process as /proc/self/mountinfo lists them: which mount
// a path lies on, for a kernel whose statx gives no mount ID, and which
// folder of its file system each mount shows, for finding the folder above
// the root of a bind mount.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MountTable {
public:
    struct Mount {
        std::uint64_t id = 0;
        std::string device;  // "major:minor" of its file system, as listed
        std::string root;    // the folder of that file system it shows, decoded
        std::string point;   // decoded
    };

    // Whether `path` is `point` or lies below it, both absolute.
    static bool atOrUnder(std::string_view path, std::string_view point);

    // Builds the table from mountinfo text; lines that do not parse are skipped.
    static MountTable fromMountInfo(std::string_view mountinfo);
    // Reads this process's table now; empty when it cannot be read.
    static MountTable readSystem();

    // The ID of the mount `path` lies on: `path` is absolute and free of
    // links and dot components, as the kernel names an open descriptor.
    // 0 when no mount holds it.
    std::uint64_t mountIdOf(std::string_view path) const;

    // The mount of that ID; nullptr when none is listed or it is hidden.
    const Mount* find(std::uint64_t id) const;
    const std::vector<Mount>& mounts() const { return mounts_; }
    // Whether a mount of this ID is in the table and not hidden by a later
    // one: false once it was unmounted, even lazily while items on it are
    // still held open.
    bool reachable(std::uint64_t id) const { return find(id) != nullptr; }

    bool empty() const { return mounts_.empty(); }

private:
    std::vector<Mount> mounts_;  // in the order mounted, hidden ones left out
};

}  // namespace platform
