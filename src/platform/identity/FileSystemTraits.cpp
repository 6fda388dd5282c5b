#include "platform/identity/FileSystemTraits.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

bool hasOption(std::string_view options, std::string_view option) {
    std::size_t at = 0;
    while (at <= options.size()) {
        const std::size_t comma = options.find(',', at);
        const std::string_view one =
            options.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        if (one == option) return true;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return false;
}

bool fatLike(std::string_view type) { return type == "vfat" || type == "msdos" || type == "exfat" || type == "fat"; }

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// What udev found on the block device, where it ran: readable by anyone,
// unlike the device itself on a desktop.
std::string udevType(unsigned major, unsigned minor) {
    std::ifstream in("/run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minor));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0) return line.substr(13);
    return {};
}

// The name sysfs gives the block device: "/dev/" + DEVNAME.
std::string deviceName(unsigned major, unsigned minor) {
    std::ifstream in("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor) + "/uevent");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("DEVNAME=", 0) == 0 && line.find("..") == std::string::npos) return "/dev/" + line.substr(8);
    return {};
}

// What the block device `major:minor` holds: as udev found it, else from its
// first sector, read only where a name leads to that very device (never a
// pipe that would block, nor another device) and this user may read it.
std::string deviceType(unsigned major, unsigned minor, std::string_view source) {
    if (std::string told = udevType(major, minor); !told.empty()) return told;
    for (const std::string& name : {deviceName(major, minor), std::string(source)}) {
        if (name.rfind("/dev/", 0) != 0) continue;
        const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != makedev(major, minor)) continue;
        char sector[512];
        if (::pread(fd.get(), sector, sizeof sector, 0) != ssize_t(sizeof sector)) return {};
        return FileSystemTraits::bootSectorType(std::string_view(sector, sizeof sector));
    }
    return {};
}

// One mountinfo line's verdict, or nothing when it is not the mount asked for.
std::optional<bool> verdictOf(std::string_view line, std::uint64_t mountId, std::uint64_t dev) {
    const std::vector<std::string_view> f = fields(line);
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 1 >= f.size()) return std::nullopt;
    unsigned major = 0, minor = 0;
    if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &major, &minor) != 2) return std::nullopt;
    if (mountId != 0 ? std::string(f[0]) != std::to_string(mountId) : makedev(major, minor) != dev) return std::nullopt;
    const std::string_view type = f[dash + 1];
    const std::string_view options = dash + 3 < f.size() ? f[dash + 3] : std::string_view();
    const std::string_view source = dash + 2 < f.size() ? f[dash + 2] : std::string_view();
    const bool fuseOnDevice = type == "fuseblk";
    return FileSystemTraits::keepsInodeNumbers(type, options, fuseOnDevice ? deviceType(major, minor, source) : "");
}

}  // namespace

bool FileSystemTraits::keepsInodeNumbers(std::string_view fsType, std::string_view superOptions,
                                         std::string_view deviceType) {
    if (fatLike(fsType)) return false;
    if (fsType == "cifs" || fsType == "smb3") return !hasOption(superOptions, "noserverino");
    // FUSE: "fuse.<subtype>" where the daemon names its file system, else
    // what is on the device it serves.
    if (fsType.rfind("fuse.", 0) == 0 || fsType.rfind("fuseblk.", 0) == 0)
        return !fatLike(fsType.substr(fsType.find('.') + 1));
    if (fsType == "fuseblk" || fsType == "fuse") return !fatLike(deviceType);
    return true;
}

std::string FileSystemTraits::bootSectorType(std::string_view s) {
    if (s.size() < 512) return {};
    if (s.substr(3, 8) == "EXFAT   ") return "exfat";
    if (s.substr(3, 8) == "NTFS    ") return "ntfs";
    if (static_cast<unsigned char>(s[510]) != 0x55 || static_cast<unsigned char>(s[511]) != 0xAA) return {};
    if (s.substr(54, 3) == "FAT" || s.substr(82, 5) == "FAT32") return "vfat";
    return {};
}

bool FileSystemTraits::keepsInodeNumbers(std::uint64_t mountId, std::uint64_t dev) {
    static std::mutex lock;
    static std::map<std::pair<std::uint64_t, std::uint64_t>, bool> known;
    static const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (table < 0) return true;
    const std::lock_guard<std::mutex> hold(lock);
    // The kernel flags the table once a mount came or went; reading it again
    // clears the flag.
    struct pollfd changed {
        table, POLLPRI, 0
    };
    if (::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR))) known.clear();
    else if (const auto it = known.find({mountId, dev}); it != known.end())
        return it->second;
    std::string text;
    char buffer[8192];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(table, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        at += n;
    }
    bool keeps = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (const std::optional<bool> verdict = verdictOf(std::string_view(text).substr(at, end - at), mountId, dev)) {
            keeps = *verdict;
            break;
        }
        at = end + 1;
    }
    known[{mountId, dev}] = keeps;
    return keeps;
}

}  // namespace platform
