#include "update/VersionCheck.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/ReplacingFile.h"
#include "update/VersionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <optional>

namespace update {

namespace {

// A versions file is a few lines; anything far larger is not one.
constexpr off_t kMaxCacheBytes = 1 << 20;

// Bodies fetched this run whose cache file could not be written, by path.
std::map<std::string, std::string>& unwritten() {
    static std::map<std::string, std::string> m;
    return m;
}

}  // namespace

VersionCheck::VersionCheck(std::string folder) : folder_(std::move(folder)) {}

std::string VersionCheck::cachePath() const { return folder_ + "/" + kCacheName; }

bool VersionCheck::cacheExists() const {
    struct stat st {};
    return ::lstat(cachePath().c_str(), &st) == 0 || unwritten().count(cachePath()) != 0;
}

bool VersionCheck::readCache(std::string& text) const {
    if (auto it = unwritten().find(cachePath()); it != unwritten().end()) {
        text = it->second;
        return true;
    }
    // Non-blocking and no links: a FIFO or device put there never hangs the
    // read, and only a regular file is read.
    platform::UniqueFd fd(::open(cachePath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCacheBytes) return false;
    text.clear();
    // One byte past the bound tells a file that grew since it was measured.
    if (platform::readToEnd(fd.get(), text, std::size_t(kMaxCacheBytes) + 1) != 0) return false;
    return static_cast<off_t>(text.size()) <= kMaxCacheBytes;
}

bool VersionCheck::writeCache(const std::string& body) const {
    ::mkdir(folder_.c_str(), 0700);  // the preferences folder, normally there
    platform::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    platform::ReplacingFile file(dir.get(), kCacheName);
    return file.valid() && file.write(body.data(), body.size()) && file.setMode(0600) && file.commit(true);
}

bool VersionCheck::ConnectionAvailable(const Fetch& fetch) const {
    if (cacheExists()) return true;
    const std::string body = fetch ? fetch() : std::string();
    if (body.empty()) return false;
    if (!writeCache(body)) unwritten()[cachePath()] = body;
    return true;
}

std::string VersionCheck::CheckUpdate(std::string_view name, std::string_view runningVersion) const {
    std::string text;
    if (!cacheExists() || !readCache(text)) return {};
    const std::optional<std::string> line = VersionsFile(std::move(text)).lineFor(name);
    if (!line) return {};
    const std::string version = VersionsFile::field(*line, 2);
    if (version == runningVersion) return {};
    return version + ";" + VersionsFile::field(*line, 3);
}

void VersionCheck::deleteCache() const {
    unwritten().erase(cachePath());
    ::unlink(cachePath().c_str());
}

VersionCheck::Offer VersionCheck::parseOffer(std::string_view offer) {
    return {VersionsFile::field(offer, 1), VersionsFile::field(offer, 2)};
}

}  // namespace update
