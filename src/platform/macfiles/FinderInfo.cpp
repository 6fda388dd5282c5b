#include "platform/macfiles/FinderInfo.h"

#include "platform/identity/HeldItem.h"
#include "platform/macfiles/AppleDouble.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<bool> gXattrsDisabled{false};

std::optional<FinderInfoBytes> finderInfoOf(const AppleDouble& ad) {
    const AppleDoubleEntry* e = ad.find(AppleDouble::kFinderInfo);
    if (!e || e->length < 32) return std::nullopt;
    FinderInfoBytes fi{};
    if (ad.readAt(e->offset, fi.data(), fi.size()) != 32) return std::nullopt;
    return fi;
}

std::optional<FinderInfoBytes> readFromCompanion(const std::string& path) {
    AppleDouble ad;
    if (ad.open(AppleDouble::companionPath(path)) != 0) return std::nullopt;
    return finderInfoOf(ad);
}

// Errors meaning "this file system (or this kind of item) takes no user
// attributes", after which the companion is the place to use.
bool xattrsRefused(int err) { return err == ENOTSUP || err == EPERM || err == EACCES || err == ENOSPC || err == E2BIG; }

}  // namespace

void setFinderInfoXattrsDisabledForTesting(bool disabled) { gXattrsDisabled = disabled; }

std::optional<FinderInfoBytes> readFinderInfo(const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (!gXattrsDisabled) {
        FinderInfoBytes fi{};
        ssize_t n = ::lgetxattr(path.c_str(), kFinderInfoXattrName, fi.data(), fi.size());
        if (n == static_cast<ssize_t>(fi.size())) return fi;
        if (n < 0 && errno == ENOENT) return std::nullopt;  // no such item
        // Absent, of another size, or refused: the companion may hold it.
    }
    return readFromCompanion(path);
}

std::optional<FinderInfoBytes> readCompanionFinderInfo(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return readFromCompanion(path);
}

bool writeFinderInfoToDescriptor(int fd, const FinderInfoBytes& info) {
    if (gXattrsDisabled || fd < 0) return false;
    return ::fsetxattr(fd, kFinderInfoXattrName, info.data(), info.size(), 0) == 0;
}

bool writeFinderInfo(const std::string& path, const FinderInfoBytes& info) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    if (!gXattrsDisabled) {
        if (::lsetxattr(path.c_str(), kFinderInfoXattrName, info.data(), info.size(), 0) == 0) return true;
        if (!xattrsRefused(errno)) return false;
    }
    AppleDoubleSource src;
    src.id = AppleDouble::kFinderInfo;
    src.bytes.assign(reinterpret_cast<const char*>(info.data()), info.size());
    return !AppleDouble::rewriteCompanion(path, {src}, {});
}

std::optional<FinderInfoBytes> readFinderInfo(const HeldItem& item) {
    struct statx sx;
    if (!item.describe(sx)) return std::nullopt;
    // A link takes no user attributes; its companion may still hold them.
    if (!gXattrsDisabled && !S_ISLNK(sx.stx_mode)) {
        FinderInfoBytes fi{};
        const ssize_t n = ::getxattr(item.descriptorPath().c_str(), kFinderInfoXattrName, fi.data(), fi.size());
        if (n == static_cast<ssize_t>(fi.size())) return fi;
    }
    if (item.folderFd() < 0) return std::nullopt;
    AppleDouble ad;
    if (ad.openAt(item.folderFd(), "._" + item.name()) != 0) return std::nullopt;
    return finderInfoOf(ad);
}

SystemError writeFinderInfo(const HeldItem& item, const FinderInfoBytes& info) {
    struct statx sx;
    if (!item.describe(sx)) return errno;
    if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) return ENOTSUP;
    if (item.immutable()) return EPERM;
    if (!gXattrsDisabled) {
        if (::setxattr(item.descriptorPath().c_str(), kFinderInfoXattrName, info.data(), info.size(), 0) == 0) return 0;
        // Only a file system without room or support for the attribute sends
        // it to the companion: a refusal for want of rights stays a refusal.
        if (errno != ENOTSUP && errno != ENOSPC && errno != E2BIG) return errno;
    }
    if (item.folderFd() < 0) return ENOTSUP;
    AppleDoubleSource src;
    src.id = AppleDouble::kFinderInfo;
    src.bytes.assign(reinterpret_cast<const char*>(info.data()), info.size());
    return AppleDouble::rewriteCompanionAt(item.folderFd(), item.name(), sx.stx_mode, {src}, {});
}

}  // namespace platform
