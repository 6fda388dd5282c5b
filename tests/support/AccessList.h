#pragma once
// Gives an item a POSIX access control list through its extended attribute,
// as setfacl does, so a test depends on no tool: the mode's owner, group and
// others, and beside them the users and groups named, all filtered by the
// mask (which the kernel then shows as the mode's group bits).
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct AccessEntry {
    enum class Kind : std::uint16_t { User = 0x02, Group = 0x08 };
    Kind kind;
    std::uint32_t id;
    std::uint16_t rights;  // 4 read, 2 write, 1 execute
};

// 0 when set, else the errno.
inline int setAccessList(const std::string& path, mode_t mode, std::vector<AccessEntry> named, std::uint16_t mask = 7) {
    constexpr std::uint32_t kNoId = 0xFFFFFFFFu;
    std::string blob;
    auto put = [&blob](const void* bytes, std::size_t n) { blob.append(static_cast<const char*>(bytes), n); };
    auto entry = [&put](std::uint16_t tag, std::uint16_t rights, std::uint32_t id) {
        put(&tag, 2);  // the attribute is little-endian, as this machine
        put(&rights, 2);
        put(&id, 4);
    };
    const std::uint32_t version = 2;
    put(&version, 4);
    // The kernel wants the entries by kind, then by id.
    std::sort(named.begin(), named.end(), [](const AccessEntry& a, const AccessEntry& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    });
    entry(0x01, std::uint16_t((mode >> 6) & 7), kNoId);
    for (const AccessEntry& e : named)
        if (e.kind == AccessEntry::Kind::User) entry(0x02, e.rights, e.id);
    entry(0x04, std::uint16_t((mode >> 3) & 7), kNoId);
    for (const AccessEntry& e : named)
        if (e.kind == AccessEntry::Kind::Group) entry(0x08, e.rights, e.id);
    entry(0x10, mask, kNoId);
    entry(0x20, std::uint16_t(mode & 7), kNoId);
    return ::lsetxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) == 0 ? 0 : errno;
}

}  // namespace testsupport
