/*
 * Names, recognises and removes the hidden temporaries writers keep beside a user's file. Checked
 * names carry their own proof: a check computed over the random part and the base name, which
 * isCheckedName recomputes, so sweepCheckedNames can pick leftovers out of a folder listing
 * without any attribute. Marks are extended attributes, and root also writes and prefers one in a
 * namespace only root can set. Whether a writer is gone rests on flock: hold takes the lock for a
 * living writer, and abandoned succeeds only when nobody holds it. Removal always re-checks device
 * and inode at the name just before unlinking.
 */
#include "platform/system/OwnTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

namespace platform {

namespace {

constexpr const char* kCheckedSuffix = ".vtmp";
constexpr std::size_t kCheckedSuffixLength = 5;
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kCheckDigits = 8;
// A checked-name temporary no writer holds is still left alone this long
// after it was last touched.
constexpr time_t kQuietSeconds = 60;
// No mark of ours is longer: a longer value is someone else's.
constexpr std::size_t kLongestMark = 512;

// Cutting at 200 keeps the longest checked name at 1 + 200 + 32 = 233 bytes.
std::string baseOf(const std::string& name) { return name.size() > 200 ? name.substr(0, 200) : name; }

// The check a temporary's name carries of its random part and the name it
// stands for: a user's file of a similar name does not have it.
std::string checkOf(const std::string& random, const std::string& base) {
    std::uint32_t h = 2166136261u;
    // The '/' after each part keeps ("ab", "c") from giving the same check as ("a", "bc").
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

bool allHex(const std::string& s, std::size_t from, std::size_t count) {
    if (from + count > s.size()) return false;
    // Only lowercase digits are accepted, as the "%x" formats in checkedName write them.
    for (std::size_t i = from; i < from + count; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
    return true;
}

}  // namespace

std::string OwnTemporaries::hiddenName(const std::string& name, const std::string& suffix) {
    return "." + baseOf(name) + suffix;
}

// ".<name>.~<16 hex>-<8 hex check>.vtmp"
std::string OwnTemporaries::checkedName(const std::string& name) {
    // Each thread seeds its own generator once, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char random[kRandomDigits + 1];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(rng()));
    const std::string base = baseOf(name);
    return "." + base + ".~" + random + "-" + checkOf(random, base) + kCheckedSuffix;
}

bool OwnTemporaries::isCheckedName(const std::string& entry) {
    // The tail is ".~" + 16 + "-" + 8 + ".vtmp" = 32 bytes. For ".a.txt.~<16>-<8>.vtmp" (38
    // bytes), at is 6 and the base read back is "a.txt".
    constexpr std::size_t kTail = 2 + kRandomDigits + 1 + kCheckDigits + kCheckedSuffixLength;
    if (entry.size() < 2 + kTail || entry[0] != '.' ||
        entry.compare(entry.size() - kCheckedSuffixLength, kCheckedSuffixLength, kCheckedSuffix) != 0)
        return false;
    const std::size_t at = entry.size() - kTail;
    if (entry.compare(at, 2, ".~") != 0 || !allHex(entry, at + 2, kRandomDigits) ||
        entry[at + 2 + kRandomDigits] != '-' || !allHex(entry, at + 3 + kRandomDigits, kCheckDigits))
        return false;
    const std::string base = entry.substr(1, at - 1);
    return checkOf(entry.substr(at + 2, kRandomDigits), base) == entry.substr(at + 3 + kRandomDigits, kCheckDigits);
}

bool OwnTemporaries::setMark(int fd, const std::string& text) {
    const bool set = ::fsetxattr(fd, kMarkAttribute, text.data(), text.size(), 0) == 0;
    // errno is kept from the user's mark, since the root call below may overwrite it and callers
    // test it.
    const int err = errno;
    if (::geteuid() == 0) ::fsetxattr(fd, kRootMarkAttribute, text.data(), text.size(), 0);
    errno = err;
    return set;
}

void OwnTemporaries::clearMark(int fd) {
    ::fremovexattr(fd, kMarkAttribute);
    if (::geteuid() == 0) ::fremovexattr(fd, kRootMarkAttribute);
}

std::string OwnTemporaries::markOf(int fd) {
    char value[kLongestMark];
    ssize_t n = -1;
    struct stat st {};
    // Root believes its own namespace first; the user's mark counts only on a file the user owns.
    // A value longer than 512 bytes fails to read and yields empty.
    if (::geteuid() == 0) n = ::fgetxattr(fd, kRootMarkAttribute, value, sizeof value);
    if (n <= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        n = ::fgetxattr(fd, kMarkAttribute, value, sizeof value);
    return n > 0 ? std::string(value, std::size_t(n)) : std::string();
}

bool OwnTemporaries::ours(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

UniqueFd OwnTemporaries::openRegular(int folderFd, const std::string& name, struct stat& st) {
    // A non-regular entry is refused before it is opened. The second fstat catches a file swapped
    // in between the look and the open.
    if (name.empty() || ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return {};
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return {};
    return fd;
}

// The result is ignored: a lock that cannot be taken only leaves the file looking held.
void OwnTemporaries::hold(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

void OwnTemporaries::release(int fd) { ::flock(fd, LOCK_UN); }

// Succeeds only when no other open description holds the lock, and the lock stays on fd until it
// closes.
bool OwnTemporaries::abandoned(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool OwnTemporaries::removeIfSame(int folderFd, const std::string& name, const struct stat& st) {
    struct stat there {};
    return ::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
           there.st_ino == st.st_ino && ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

void OwnTemporaries::sweepCheckedNames(int folderFd) {
    // A descriptor of its own is opened, as fdopendir takes it over and closedir closes it,
    // leaving folderFd untouched.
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
        if (!isCheckedName(entry)) continue;
        struct stat st {};
        const UniqueFd fd = openRegular(folderFd, entry, st);
        // The lock is tried last, so it is taken only on files that passed every other test.
        if (!fd || !ours(st) || now - st.st_mtime < kQuietSeconds || !abandoned(fd.get())) continue;
        removeIfSame(folderFd, entry, st);
    }
    ::closedir(dir);
}

}  // namespace platform
