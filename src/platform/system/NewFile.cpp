#include "platform/system/NewFile.h"

#include "platform/system/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

namespace platform {

namespace {

constexpr const char* kSuffix = ".vtmp";
constexpr std::size_t kSuffixLength = 5;
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kCheckDigits = 8;
// A temporary no writer holds is still left alone this long after it was
// last touched: it may be one whose writer made it an instant ago and is
// about to lock it.
constexpr time_t kQuietSeconds = 60;

std::string baseOf(const std::string& name) { return name.size() > 200 ? name.substr(0, 200) : name; }

// The check a temporary's name carries of its random part and the name it
// stands for: a user's file of a similar name does not have it.
std::string checkOf(const std::string& random, const std::string& base) {
    std::uint32_t h = 2166136261u;
    for (const std::string* part : {&random, &base}) {
        for (const char c : *part) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        h ^= '/';
        h *= 16777619u;
    }
    char digits[kCheckDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(h));
    return digits;
}

// ".<name>.~<16 hex>-<8 hex check>.vtmp", hidden while it lives.
std::string temporaryNameFor(const std::string& name) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char random[kRandomDigits + 1];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(rng()));
    const std::string base = baseOf(name);
    return "." + base + ".~" + random + "-" + checkOf(random, base) + kSuffix;
}

bool allHex(const std::string& s, std::size_t from, std::size_t count) {
    if (from + count > s.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
    return true;
}

// An unnamed file gets its name through its /proc link, which works without
// the privilege linkat(AT_EMPTY_PATH) needs; without /proc it could not be
// named, so a named temporary is made instead.
bool procFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// What says that the file system offers no such call, as opposed to a
// failure of the call itself.
bool refusedCall(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

}  // namespace

bool SweptFolders::first(int folderFd) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return true;
    const std::lock_guard<std::mutex> lock(m_);
    return seen_.emplace(st.st_dev, st.st_ino).second;
}

NewFile::NewFile(int folderFd, std::string name, SweptFolders* swept)
    : folderFd_(folderFd), name_(std::move(name)), swept_(swept) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    if (procFdAvailable()) {
        const int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            return;
        }
        // Anything but a file system without unnamed files is the folder's own failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
            error_ = errno;
            return;
        }
    }
    openNamed();
}

NewFile::~NewFile() {
    if (committed_ || tempName_.empty() || !fd_.valid()) return;
    // Only the file written goes, should another have been put at its name.
    struct stat mine {
    }, there{};
    if (::fstat(fd_.get(), &mine) == 0 && ::fstatat(folderFd_, tempName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
}

bool NewFile::openNamed() {
    if (!swept_ || swept_->first(folderFd_)) removeLeftovers(folderFd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameFor(name_);
        const int fd = ::openat(folderFd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            // Held for as long as this writer lives: no one takes it for a leftover.
            ::flock(fd, LOCK_EX | LOCK_NB);
            tempName_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    return false;
}

bool NewFile::setMode(mode_t mode) {
    if (!fd_.valid()) return false;
    if (::fchmod(fd_.get(), mode) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::commit(bool sync) {
    if (!fd_.valid() || committed_) return false;
    if (sync && ::fsync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    if (tempName_.empty()) {
        // One step: the link either makes the name or finds it taken.
        const std::string source = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, source.c_str(), folderFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error_ = errno;
            return false;
        }
    } else if (!nameNamed()) {
        return false;
    }
    committed_ = true;
    fd_.reset();
    if (sync) ReplacingFile::syncFolder(folderFd_);
    return true;
}

// The named temporary takes the name unless it is taken: by a rename on
// that condition; where the file system has none, by a link (which fails
// when the name is taken) and the temporary name removed; where it has
// neither, by a plain rename onto a name found free just before. That last
// leaves an instant in which a file another program put at the name could
// be replaced; no call of such a file system can close it.
bool NewFile::nameNamed() {
    if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!refusedCall(errno) || errno == EPERM) {
        error_ = errno;
        return false;
    }
    if (::linkat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), 0) == 0) {
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
        return true;
    }
    if (!refusedCall(errno)) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        error_ = EEXIST;
        return false;
    }
    if (errno != ENOENT || ::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::isTemporaryName(const std::string& entry) {
    // "." base ".~" random "-" check ".vtmp"
    constexpr std::size_t kTail = 2 + kRandomDigits + 1 + kCheckDigits + kSuffixLength;
    if (entry.size() < 2 + kTail || entry[0] != '.' ||
        entry.compare(entry.size() - kSuffixLength, kSuffixLength, kSuffix) != 0)
        return false;
    const std::size_t at = entry.size() - kTail;
    if (entry.compare(at, 2, ".~") != 0 || !allHex(entry, at + 2, kRandomDigits) ||
        entry[at + 2 + kRandomDigits] != '-' || !allHex(entry, at + 3 + kRandomDigits, kCheckDigits))
        return false;
    const std::string base = entry.substr(1, at - 1);
    return checkOf(entry.substr(at + 2, kRandomDigits), base) == entry.substr(at + 3 + kRandomDigits, kCheckDigits);
}

void NewFile::removeLeftovers(int folderFd) {
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (!isTemporaryName(entry)) continue;
        UniqueFd fd(::openat(folderFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {
        }, there{};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime < kQuietSeconds) continue;
        // Locked until `fd` closes: no writer takes it up meanwhile.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::fstatat(folderFd, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
            there.st_ino == st.st_ino)
            ::unlinkat(folderFd, entry.c_str(), 0);
    }
    ::closedir(dir);
}

}  // namespace platform
