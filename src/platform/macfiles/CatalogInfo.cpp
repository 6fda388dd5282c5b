/*
 * Answers questions about an item's Finder information and Unix mode with File Manager result
 * codes. Each call checks the item with lstat, or pins it with O_PATH, and turns errno into a code
 * through fm::codeFromErrno. updateUnixPermissions reads the mode and writes back a masked one
 * through setUnixMode.
 */
#include "platform/macfiles/CatalogInfo.h"

#include "platform/macfiles/FileManagerCodes.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace platform {

std::int16_t getCatalogFinderInfo(const std::string& path, FinderInfoBytes& info) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return fm::codeFromErrno(path.empty() ? ENOENT : errno);
    auto fi = readFinderInfo(path);
    // An item with no Finder information reports all zero bytes, and the call still returns noErr.
    if (fi) info = *fi;
    else
        info.fill(0);
    return fm::noErr;
}

std::int16_t setCatalogFinderInfo(const std::string& path, const FinderInfoBytes& info) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return fm::codeFromErrno(path.empty() ? ENOENT : errno);
    return writeFinderInfo(path, info) ? fm::noErr : fm::ioErr;
}

std::int16_t getUnixMode(const std::string& path, std::int32_t& mode) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        mode = 0;
        return fm::codeFromErrno(path.empty() ? ENOENT : errno);
    }
    // Only the low 16 bits are returned, which hold the type and the permission bits.
    mode = static_cast<std::int32_t>(st.st_mode & 0xFFFF);
    return fm::noErr;
}

std::int16_t setUnixMode(const std::string& path, std::int32_t mode) {
    if (path.empty()) return fm::fnfErr;
    // O_PATH|O_NOFOLLOW pins the item itself; the change then goes through
    // /proc/self/fd so that a link swapped in meanwhile is not followed.
    const UniqueFd held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held) return fm::codeFromErrno(errno);
    const int fd = held.get();
    struct stat st;
    std::int16_t rc = fm::noErr;
    if (::fstat(fd, &st) != 0) {
        rc = fm::codeFromErrno(errno);
    } else if (S_ISLNK(st.st_mode)) {
        rc = fm::paramErr;
    } else {
        // Setuid and setgid are never set: 04755 is written as 0755.
        mode_t wanted = static_cast<mode_t>(mode) & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
        // chmod is skipped when the bits already match.
        if ((st.st_mode & 07777) != wanted) {
            std::string procPath = "/proc/self/fd/" + std::to_string(fd);
            if (::chmod(procPath.c_str(), wanted) != 0) rc = fm::codeFromErrno(errno);
        }
    }
    return rc;
}

std::int16_t updateUnixPermissions(const std::string& path, std::int32_t mask, std::int32_t bits) {
    std::int32_t mode = 0;
    std::int16_t rc = getUnixMode(path, mode);
    if (rc != fm::noErr) return rc;
    // Mode 0100644 with mask 0177700 and bits 0055 gives 0100655; setUnixMode then keeps only
    // 0655.
    return setUnixMode(path, ((mode & mask) | bits) & 0xFFFF);
}

}  // namespace platform
