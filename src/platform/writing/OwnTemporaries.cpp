#include "platform/writing/OwnTemporaries.h"

#include "platform/identity/FileSystemTraits.h"
#include "platform/system/HexDigits.h"
#include "platform/system/NameMoves.h"
#include "platform/writing/UserSecret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

constexpr const char* kSuffix = ".vtmp";
constexpr std::size_t kSuffixLength = 5;
constexpr std::size_t kField = 16;  // hexadecimal digits of the slot and of the check
// "." + the name's base + ".~" + slot + "-" + check + suffix.
constexpr std::size_t kTail = 2 + kField + 1 + kField + kSuffixLength;
// The base is cut so that the whole stays within NAME_MAX (255).
constexpr std::size_t kLongestBase = 255 - 1 - kTail;
// Steady slots: the first four for writers' files, the next four for a file
// about to be removed (removeIfSame).
constexpr unsigned kSteadySlots = 4, kSteadyAsideSlots = 4;
// No mark of an older version is longer: a longer value is someone else's.
constexpr std::size_t kLongestMark = 512;

std::string hex16(std::uint64_t v) {
    char digits[kField + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(v));
    return digits;
}

// What tells the folder from every other: its device and inode where the
// file system keeps inode numbers; where it numbers items afresh (FAT and
// exFAT, as a USB disk mounts) its place, which stays while the disk stays
// where it is mounted. Empty when it can't be had.
std::string folderIdentity(int folderFd) {
    struct statx sx {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0) return {};
    const std::uint64_t dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    if (FileSystemTraits::keepsInodeNumbers((sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0, dev))
        return std::to_string(dev) + ":" + std::to_string(sx.stx_ino);
    char place[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(folderFd)).c_str(), place, sizeof place);
    return n > 0 && n < ssize_t(sizeof place) && place[0] == '/' ? "at " + std::string(place, std::size_t(n))
                                                                 : std::string();
}

// The check of everything before it in a name, for the folder `folder`.
std::string checkOf(const std::string& folder, const std::string& named) {
    const std::string text = "vantorel temporary\n" + folder + "\n" + named;
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), UserSecret::key());
    std::string digits;
    for (unsigned char b : out) HexDigits::appendByte(digits, b);
    return digits;
}

// The slot a name of the form has, when its check holds in the folder
// `folder`; its base in `base`.
bool parse(const std::string& folder, const std::string& entry, std::string& base) {
    if (folder.empty() || entry.size() < 2 + kTail || entry[0] != '.' ||
        entry.compare(entry.size() - kSuffixLength, kSuffixLength, kSuffix) != 0)
        return false;
    const std::size_t at = entry.size() - kTail;
    if (entry.compare(at, 2, ".~") != 0 || !HexDigits::allLower(entry, at + 2, kField) ||
        entry[at + 2 + kField] != '-' || !HexDigits::allLower(entry, at + 3 + kField, kField))
        return false;
    if (checkOf(folder, entry.substr(0, at + 2 + kField)) != entry.substr(at + 3 + kField, kField)) return false;
    base = entry.substr(1, at - 1);
    return true;
}

std::string slotName(const std::string& folder, const std::string& name, std::uint64_t slot) {
    const std::string named = OwnTemporaries::hiddenName(name, ".~" + hex16(slot));
    return named + "-" + checkOf(folder, named) + kSuffix;
}

std::uint64_t randomSlot() {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) ::randombytes_buf(&r, sizeof r);
    // Never one of the steady slots.
    return r | (std::uint64_t(1) << 63);
}

}  // namespace

bool SweptFolders::first(int folderFd) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return true;
    const std::lock_guard<std::mutex> lock(m_);
    return seen_.emplace(st.st_dev, st.st_ino).second;
}

std::string OwnTemporaries::hiddenName(const std::string& name, const std::string& suffix) {
    std::size_t cut = std::min(name.size(), kLongestBase);
    // Never inside a character: a file system that keeps names in UTF-16
    // (exFAT, FAT) refuses half of one.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return "." + name.substr(0, cut) + suffix;
}

std::string OwnTemporaries::nameFor(int folderFd, const std::string& name, unsigned attempt) {
    const std::string folder = folderIdentity(folderFd);
    if (folder.empty()) return {};
    return slotName(folder, name, attempt < kSteadySlots ? attempt : randomSlot());
}

UniqueFd OwnTemporaries::make(int folderFd, const std::string& name, std::string& made) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = nameFor(folderFd, name, attempt);
        if (candidate.empty()) return {};
        UniqueFd fd(::openat(folderFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno != EEXIST) return {};
            continue;
        }
        // Locked at once. A clean-up that came in between (taking it for a
        // killed writer's) holds it or removed it: it is left to that clean-up.
        struct stat mine {
        }, there{};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (::fstat(fd.get(), &mine) != 0 || ::fstatat(folderFd, candidate.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            mine.st_ino != there.st_ino || mine.st_dev != there.st_dev)
            continue;
        made = candidate;
        return fd;
    }
    errno = EEXIST;
    return {};
}

bool OwnTemporaries::removeIfLeft(int folderFd, const std::string& entry, const struct stat* atName) {
    std::string base;
    if (!parse(folderIdentity(folderFd), entry, base)) return false;
    struct stat st {};
    const UniqueFd fd = openRegular(folderFd, entry, st);
    // Root gives the files it writes to the owner of the file they replace.
    const bool owned = st.st_uid == ::geteuid() || (::geteuid() == 0 && atName && st.st_uid == atName->st_uid);
    if (!fd || !owned || !abandoned(fd.get())) return false;
    // The lock is held until the file is gone: a writer that made it an
    // instant ago finds it held, and makes another.
    return removeIfSame(folderFd, entry, st, base);
}

void OwnTemporaries::removeLeftoversOf(int folderFd, const std::string& name) {
    const std::string folder = folderIdentity(folderFd);
    if (folder.empty()) return;
    struct stat atName {};
    const bool there = ::fstatat(folderFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0;
    for (unsigned slot = 0; slot < kSteadySlots + kSteadyAsideSlots; ++slot)
        removeIfLeft(folderFd, slotName(folder, name, slot), there ? &atName : nullptr);
}

bool OwnTemporaries::setMark(int fd, const std::string& text) {
    const bool set = ::fsetxattr(fd, kMarkAttribute, text.data(), text.size(), 0) == 0;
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
    if (::geteuid() == 0) n = ::fgetxattr(fd, kRootMarkAttribute, value, sizeof value);
    if (n <= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        n = ::fgetxattr(fd, kMarkAttribute, value, sizeof value);
    return n > 0 ? std::string(value, std::size_t(n)) : std::string();
}

std::string OwnTemporaries::identityText(dev_t device, ino_t inode) {
    return std::to_string(static_cast<unsigned long long>(device)) + ":" +
           std::to_string(static_cast<unsigned long long>(inode));
}

std::string OwnTemporaries::selfIdentity(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_INO)) return {};
    std::string text = identityText(makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME)
        text += ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    return text;
}

bool OwnTemporaries::ours(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

UniqueFd OwnTemporaries::openRegular(int folderFd, const std::string& name, struct stat& st) {
    if (name.empty() || ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return {};
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return {};
    return fd;
}

void OwnTemporaries::hold(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

void OwnTemporaries::release(int fd) { ::flock(fd, LOCK_UN); }

bool OwnTemporaries::abandoned(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool OwnTemporaries::removeIfSame(int folderFd, const std::string& name, const struct stat& st,
                                  const std::string& base) {
    // Another program may put its own file at the name at any moment, even
    // between a last look and an unlink by the name: the file is first moved
    // to a free temporary name (a steady one first, where the next writer of
    // `base` looks), and only the file found there is removed. Another file
    // moved by mistake goes straight back.
    const std::string folder = folderIdentity(folderFd);
    if (folder.empty()) return false;
    std::string aside;
    for (unsigned attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        const std::string candidate =
            slotName(folder, base, attempt < kSteadyAsideSlots ? kSteadySlots + attempt : randomSlot());
        const int error = moveUnlessTaken(folderFd, name, folderFd, candidate);
        if (error == 0) aside = candidate;
        else if (error != EEXIST)
            return false;
    }
    if (aside.empty()) return false;
    struct stat there {};
    if (::fstatat(folderFd, aside.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
        there.st_ino == st.st_ino)
        return ::unlinkat(folderFd, aside.c_str(), 0) == 0;
    moveUnlessTaken(folderFd, aside, folderFd, name);
    return false;
}

}  // namespace platform
