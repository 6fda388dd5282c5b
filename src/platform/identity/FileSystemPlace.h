#pragma once
// Where an item lies: its device and the mount it belongs to. Every walk that
// must stay on one volume compares each folder's place with its start's, so
// nothing mounted inside the tree is entered: another file system, nor a
// folder of the same one bound there (same device, a mount of its own). The
// mount comes from statx, or from the mount table on a kernel whose statx
// does not give it; a folder whose mount cannot be told is never taken for
// its start's.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace platform {

struct FileSystemPlace {
    dev_t dev = 0;
    std::uint64_t mountId = 0;  // 0 when it could not be told

    bool sameAs(const FileSystemPlace& other) const {
        return dev == other.dev && mountId != 0 && mountId == other.mountId;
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

    // Lets a test take the way of a kernel whose statx gives no mount ID:
    // folders' mounts are then found in the mount table. False restores.
    static void setMountTableOnly(bool tableOnly);
};

}  // namespace platform
