#include "platform/programs/WriteAccess.h"

#include "platform/system/AccountNames.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// The kernel's form of the list: a version, then entries of a kind, rights
// and an id, little-endian.
constexpr std::uint32_t kListVersion = 2;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;
constexpr std::uint16_t kNamedUser = 0x02;
constexpr std::uint16_t kOwningGroup = 0x04;
constexpr std::uint16_t kNamedGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kWrite = 0x02;

std::uint32_t littleEndian(const unsigned char* at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | at[i];
    return v;
}

struct Entry {
    std::uint16_t kind;
    std::uint16_t rights;
    std::uint32_t id;
};

// The item's access list, through its descriptor's name under /proc, which
// reaches the item itself even from an O_PATH descriptor. Empty without a
// list (or on a file system that keeps none); false, errno set, when it
// could not be read.
bool readList(int fd, std::vector<Entry>& entries) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::vector<unsigned char> bytes(kHeaderBytes + 64 * kEntryBytes);
    ssize_t n = -1;
    for (int round = 0; round < 4; ++round) {
        n = ::getxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
        if (n >= 0 || errno != ERANGE) break;
        const ssize_t needed = ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
        if (needed < 0) break;
        bytes.resize(std::size_t(needed) + kEntryBytes);
    }
    if (n < 0) {
        if (errno == ENODATA || errno == EOPNOTSUPP) return true;
        // No such name under /proc: not mounted, so the list is unknown.
        if (errno == ENOENT) errno = EIO;
        return false;
    }
    const auto size = std::size_t(n);
    if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0 ||
        littleEndian(bytes.data(), 4) != kListVersion) {
        errno = EINVAL;
        return false;
    }
    for (std::size_t at = kHeaderBytes; at < size; at += kEntryBytes)
        entries.push_back({std::uint16_t(littleEndian(&bytes[at], 2)), std::uint16_t(littleEndian(&bytes[at + 2], 2)),
                           littleEndian(&bytes[at + 4], 4)});
    return true;
}

}  // namespace

bool WriteAccess::groupOfRootOrMe(gid_t gid, uid_t me) {
    std::vector<char> buffer(16384);
    struct group gr {};
    struct group* g = nullptr;
    while (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &g) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 4);
    if (!g) return false;
    std::vector<char> account(16384);
    for (char** member = g->gr_mem; member && *member; ++member) {
        struct passwd pw {};
        struct passwd* p = nullptr;
        // A name no account answers to may be given to one later.
        if (::getpwnam_r(*member, &pw, account.data(), account.size(), &p) != 0 || !p || !rootOrMe(p->pw_uid, me))
            return false;
    }
    const auto primary = AccountNames::withPrimaryGroup(gid);
    if (!primary) return false;
    for (const uid_t uid : *primary)
        if (!rootOrMe(uid, me)) return false;
    return true;
}

WriteAccess::Answer WriteAccess::besidesOwner(int fd, const struct stat& st, uid_t me) {
    if (st.st_mode & S_IWOTH) return {Writers::Others, 0};
    std::vector<Entry> list;
    if (!readList(fd, list)) return {Writers::Untellable, errno};
    if (list.empty()) {
        const bool groupWrites = (st.st_mode & S_IWGRP) && !groupOfRootOrMe(st.st_gid, me);
        return {groupWrites ? Writers::Others : Writers::RootOrMe, 0};
    }
    // The mask filters every entry but the owner's and the others'; a list
    // without one has no named entries, and the owning group's rights stand.
    std::uint16_t mask = 7;
    for (const Entry& e : list)
        if (e.kind == kMask) mask = e.rights;
    if (!(mask & kWrite)) return {Writers::RootOrMe, 0};
    for (const Entry& e : list) {
        if (!(e.rights & kWrite)) continue;
        if (e.kind == kNamedUser && !rootOrMe(e.id, me)) return {Writers::Others, 0};
        if (e.kind == kOwningGroup && !groupOfRootOrMe(st.st_gid, me)) return {Writers::Others, 0};
        if (e.kind == kNamedGroup && !groupOfRootOrMe(e.id, me)) return {Writers::Others, 0};
    }
    return {Writers::RootOrMe, 0};
}

WriteAccess::Answer WriteAccess::anyone(int fd, const struct stat& st, uid_t me) {
    if (!rootOrMe(st.st_uid, me)) return {Writers::Others, 0};
    return besidesOwner(fd, st, me);
}

}  // namespace platform
