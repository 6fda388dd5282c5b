#pragma once
// Where an item lies: its device and the mount it belongs to. The walks that
// must stay on one file system compare each folder's place with their
// start's, so a volume mounted inside the tree is never entered. The device
// alone would miss a second mount of the same file system; the mount alone
// is not known on every kernel, so both are kept.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace platform {

struct FileSystemPlace {
    dev_t dev = 0;
    std::uint64_t mountId = 0;  // 0 when the kernel does not say

    bool sameAs(const FileSystemPlace& other) const {
        return dev == other.dev && (mountId == 0 || other.mountId == 0 || mountId == other.mountId);
    }

    // Examines `name` in the folder `dirfd` without following a link (with
    // AT_EMPTY_PATH in `flags` and an empty name: the folder itself). `st`,
    // when given, receives the kind, mode, inode, device, size, link count,
    // owner and dates. False with errno set when it cannot be examined.
    static bool of(int dirfd, const char* name, int flags, FileSystemPlace& out, struct stat* st = nullptr);

    // Lets a test stand a folder in for a mount of its own without the right
    // to mount: a folder for which `isMount(device, inode)` answers true gets
    // a place apart. Nothing (the default) restores the plain answer.
    static void setMountProbe(std::function<bool(dev_t, ino_t)> isMount);
};

}  // namespace platform
