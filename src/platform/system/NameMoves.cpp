#include "platform/system/NameMoves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool notSupportedHere(int error) {
    // EPERM is how FUSE and vfat refuse a hard link; EINVAL how they refuse
    // a rename flag.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

int moveUnlessTaken(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat source {};
    if (::fstatat(fromFolder, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(source.st_mode)) {
        // A link makes the name or finds it taken; the old name then goes,
        // when it still holds the same file.
        if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
            struct stat still {};
            if (::fstatat(fromFolder, from.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0 &&
                still.st_dev == source.st_dev && still.st_ino == source.st_ino)
                ::unlinkat(fromFolder, from.c_str(), 0);
            return 0;
        }
        if (errno == EEXIST || !notSupportedHere(errno)) return errno;
    }
    struct stat there {};
    if (::fstatat(toFolder, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
