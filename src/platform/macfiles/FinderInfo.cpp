#include "platform/macfiles/FinderInfo.h"

#include "platform/macfiles/AppleDouble.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform {
namespace {

std::atomic<bool> gXattrsDisabled{false};

std::optional<FinderInfoBytes> readFromCompanion(const std::string& path) {
    AppleDouble ad;
    if (ad.open(AppleDouble::companionPath(path)) != 0) return std::nullopt;
    const AppleDoubleEntry* e = ad.find(AppleDouble::kFinderInfo);
    if (!e || e->length < 32) return std::nullopt;
    FinderInfoBytes fi{};
    if (ad.readAt(e->offset, fi.data(), fi.size()) != 32) return std::nullopt;
    return fi;
}

// Errors meaning "this file system (or this kind of item) takes no user
// attributes", after which the companion is the place to use.
bool xattrsRefused(int err) {
    return err == ENOTSUP || err == EPERM || err == EACCES || err == ENOSPC || err == E2BIG;
}

} // namespace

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
    return AppleDouble::rewriteCompanion(path, {src}, {}) == 0;
}

} // namespace platform
