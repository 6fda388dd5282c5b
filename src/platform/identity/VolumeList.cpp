/*
 * Turns the kernel's mount table into the volumes a person would browse. The list holds the root
 * first, then the mounts under /media, /run/media, /mnt or the home folder whose file system is
 * not plumbing and that no later mount on the same point hides. fromMountInfo parses and filters
 * the text. readLabels turns by-label links into a label, device path and device number. Each kept
 * volume then takes the first label that matches its source or number, or else the last component
 * of its mount point. mounted keeps one shared list behind a mutex and a held-open mountinfo
 * descriptor, and rebuilds it only when poll reports a change.
 */
#include "platform/identity/VolumeList.h"

#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"
#include "platform/system/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// File systems that are the kernel's or a container's plumbing, never a disk
// a user mounted. overlay is listed because under /mnt or /media it is a
// container's or a live system's layering, not a volume; squashfs stays a
// volume (a user may mount an image under /mnt), and snap's squashfs mounts
// sit under /snap, which is never listed anyway.
constexpr std::array<std::string_view, 27> kPseudoFileSystems = {
    "proc",       "sysfs",   "tmpfs",           "devtmpfs",    "devpts",    "cgroup",     "cgroup2",
    "securityfs", "debugfs", "tracefs",         "configfs",    "fusectl",   "mqueue",     "hugetlbfs",
    "pstore",     "bpf",     "autofs",          "binfmt_misc", "efivarfs",  "rpc_pipefs", "nsfs",
    "ramfs",      "overlay", "fuse.gvfsd-fuse", "fuse.portal", "selinuxfs", "nfsd",
};

bool isPseudo(std::string_view fs) {
    // Compares the whole type name, so only the names listed exactly count as plumbing; any other
    // fuse subtype stays a volume.
    return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), fs) != kPseudoFileSystems.end();
}

// `path` is `dir` itself or lies below it. Being mounted directly on /mnt or
// on the home folder counts: people do mount a disk straight on /mnt.
bool atOrUnder(std::string_view path, std::string_view dir) {
    // An empty or root dir would take in every path, so neither matches anything; an unknown home
    // folder thus adds no volumes.
    if (dir.empty() || dir == "/") return false;
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    // Trailing slashes are dropped first, so "/mnt/" matches as "/mnt" does.
    if (path.size() < dir.size() || path.substr(0, dir.size()) != dir) return false;
    // The next character must be a slash so that "/mntx" is not counted as under "/mnt", while
    // "/mnt/usb" is.
    return path.size() == dir.size() || path[dir.size()] == '/';
}

// Runs of spaces count as one separator, and leading or trailing spaces give no empty field;
// mountinfo writes spaces inside a field as "\040", so a raw space always separates.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string lastComponent(const std::string& path) {
    // "/" keeps "/" as its name; "/media/me/USB" gives "USB".
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lexical clean-up of "a/b/../c", enough for by-label links, whose targets are
// relative ("../../sdb1") and may not exist where tests build them.
std::string normalizePath(const std::string& path) {
    // Each ".." drops the last kept part and never climbs above the root, while empty and "."
    // parts vanish: "/dev/disk/by-label/../../sdb1" gives "/dev/sdb1".
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes size() so that the part after the final slash is taken too.
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// udev writes unsafe bytes of a label as "\xHH".
std::string decodeHexEscapes(std::string_view s) {
    const auto hex = [](char c) { return HexDigits::valueOf(static_cast<unsigned char>(c)); };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a complete backslash, "x" and two hex digits decode: "My\x20Disk" gives "My Disk";
        // anything shorter stays as its own bytes.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string homeFolder() {
    // HOME counts only when it is absolute; otherwise the password entry's directory is used, and
    // an empty result matches no mount at all.
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
    std::vector<char> buf(16384);
    struct passwd pw, *result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string readWhole(int fd) {
    std::string text;
    readToEnd(fd, text);
    return text;
}

std::string readMountInfo() {
    const UniqueFd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    // An unreadable mountinfo gives empty text, which yields a list holding only the root.
    return fd ? readWhole(fd.get()) : std::string();
}

}  // namespace

std::string VolumeList::decodeOctalEscapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit must be 0 to 3 so the value fits a byte: "\040" is 4*8 = 32, a space,
        // and "\134" is 64+24+4 = 92, a backslash. Any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

VolumeList VolumeList::fromMountInfo(std::string_view mountinfo, std::string_view home,
                                     const std::vector<VolumeLabel>& labels) {
    std::vector<Volume> all;
    size_t pos = 0;
    while (pos < mountinfo.size()) {
        size_t end = mountinfo.find('\n', pos);
        // The last line may lack a line feed.
        if (end == std::string_view::npos) end = mountinfo.size();
        std::string_view line = mountinfo.substr(pos, end - pos);
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        auto f = splitSpaces(line);
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // The "-" separator must come after at least the six fixed fields, and two fields (type
        // and source) must follow it; lines short of that are skipped.
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        Volume v;
        std::string_view devno = f[2];
        size_t colon = devno.find(':');
        if (colon == std::string_view::npos) continue;
        v.major = static_cast<std::uint32_t>(std::strtoul(std::string(devno.substr(0, colon)).c_str(), nullptr, 10));
        v.minor = static_cast<std::uint32_t>(std::strtoul(std::string(devno.substr(colon + 1)).c_str(), nullptr, 10));
        v.mountId = std::strtoull(std::string(f[0]).c_str(), nullptr, 10);
        v.mountPoint = decodeOctalEscapes(f[4]);
        if (v.mountPoint.empty() || v.mountPoint[0] != '/') continue;
        std::string_view opts = f[5];
        // Only the leading option is looked at.
        v.readOnly = opts == "ro" || opts.substr(0, 3) == "ro,";
        v.fsType = decodeOctalEscapes(dash[1]);
        v.device = decodeOctalEscapes(dash[2]);
        all.push_back(std::move(v));
    }

    // A later mount on the same point hides the earlier one: keep the last.
    auto hiddenLater = [&all](size_t i) {
        // Only later lines are searched, so of several mounts on one point just the last is kept.
        for (size_t j = i + 1; j < all.size(); ++j)
            if (all[j].mountPoint == all[i].mountPoint) return true;
        return false;
    };

    VolumeList list;
    // The root comes first even when no line mounts "/"; it is then empty apart from its mount
    // point and gets the name "/" below.
    Volume root;
    root.mountPoint = "/";
    for (const auto& v : all)
        if (v.mountPoint == "/") root = v;  // the last one is the one in effect
    list.volumes_.push_back(root);

    const std::string homeDir(home);
    for (size_t i = 0; i < all.size(); ++i) {
        const Volume& v = all[i];
        if (v.mountPoint == "/" || isPseudo(v.fsType) || hiddenLater(i)) continue;
        // Being the home folder itself counts as well, since atOrUnder accepts equal paths.
        if (atOrUnder(v.mountPoint, "/media") || atOrUnder(v.mountPoint, "/run/media") ||
            atOrUnder(v.mountPoint, "/mnt") || atOrUnder(v.mountPoint, homeDir))
            list.volumes_.push_back(v);
    }

    for (Volume& v : list.volumes_) {
        for (const auto& l : labels) {
            bool sameNode = !l.devicePath.empty() && l.devicePath == v.device;
            // A label with an unknown path and 0:0 never matches; 0:0 is excluded so that volumes
            // whose number is unknown do not pair with labels of unknown number.
            bool sameNumber = (l.major != 0 || l.minor != 0) && l.major == v.major && l.minor == v.minor;
            if (sameNode || sameNumber) {
                v.name = l.label;
                // The first matching label wins.
                break;
            }
        }
        if (v.name.empty()) v.name = lastComponent(v.mountPoint);
    }
    return list;
}

std::vector<VolumeLabel> VolumeList::readLabels(const std::string& byLabelDir) {
    std::vector<VolumeLabel> labels;
    DIR* dir = ::opendir(byLabelDir.c_str());
    // A missing or unreadable folder gives no labels.
    if (!dir) return labels;
    while (struct dirent* e = ::readdir(dir)) {
        // Skips ".", ".." and any hidden entry.
        if (e->d_name[0] == '.') continue;
        std::string link = byLabelDir + "/" + e->d_name;
        std::array<char, 4096> target{};
        // readlink does not terminate the text, so its count builds the string; entries that are
        // not links, or that fail, give n <= 0 and are skipped.
        ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
        if (n <= 0) continue;
        std::string t(target.data(), static_cast<size_t>(n));
        VolumeLabel l;
        l.label = decodeHexEscapes(e->d_name);
        // A relative target resolves against the link's folder: "../../sdb1" under
        // "/dev/disk/by-label" becomes "/dev/sdb1".
        l.devicePath = normalizePath(t[0] == '/' ? t : byLabelDir + "/" + t);
        struct stat st;
        // Numbers are set only for a block device; otherwise they stay 0:0 and only the path can
        // match.
        if (::stat(l.devicePath.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            l.major = ::major(st.st_rdev);
            l.minor = ::minor(st.st_rdev);
        }
        labels.push_back(std::move(l));
    }
    ::closedir(dir);
    return labels;
}

VolumeList VolumeList::readSystem() { return fromMountInfo(readMountInfo(), homeFolder(), readLabels()); }

std::shared_ptr<const VolumeList> VolumeList::mounted() {
    // These statics are shared by every caller, and the mutex is held through the whole rebuild.
    static std::mutex mutex;
    static std::shared_ptr<const VolumeList> cached;
    static int watchFd = -1;
    std::lock_guard<std::mutex> lock(mutex);
    bool changed = !cached;
    // On the first call, or after an open has failed, it tries again to open the watch and forces
    // a read.
    if (watchFd < 0) {
        watchFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        changed = true;
    }
    if (watchFd >= 0 && !changed) {
        // The kernel raises POLLPRI|POLLERR on an open mountinfo once the
        // mount table changes after the file was opened or last polled.
        struct pollfd p {
            watchFd, POLLPRI, 0
        };
        // A zero timeout makes this a check, never a wait.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) changed = true;
    }
    if (watchFd < 0) changed = true;  // no watch possible: read every time
    if (changed) {
        std::string text;
        // It re-reads through the watched descriptor from its start, and falls back to a fresh
        // open if the seek fails.
        if (watchFd >= 0 && ::lseek(watchFd, 0, SEEK_SET) == 0) text = readWhole(watchFd);
        else
            text = readMountInfo();
        // The list is replaced, never changed: callers holding the previous pointer keep the old
        // list.
        cached = std::make_shared<const VolumeList>(fromMountInfo(text, homeFolder(), readLabels()));
    }
    return cached;
}

const Volume* VolumeList::volume(int index) const {
    // Bounds are checked before the cast, so a negative index never becomes a large size_t.
    if (index < 0 || index >= count()) return nullptr;
    return &volumes_[static_cast<size_t>(index)];
}

const Volume* VolumeList::findByMountPoint(std::string_view path) const {
    for (const auto& v : volumes_)
        if (v.mountPoint == path) return &v;
    return nullptr;
}

const Volume* VolumeList::findMountedAt(int fd) const {
    struct statx sx;
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so no path is
    // looked up.
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &sx) != 0)
        return nullptr;
    const bool mountRoot =
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    // Only a directory that statx marks as its mount's root, with a known mount ID, can be a
    // listed volume.
    if (!S_ISDIR(sx.stx_mode) || !mountRoot || !(sx.stx_mask & STATX_MNT_ID)) return nullptr;
    return findByMountId(sx.stx_mnt_id);
}

const Volume* VolumeList::findByMountId(std::uint64_t id) const {
    // 0 means unknown, as for a root that no line mounted, and never matches.
    if (id == 0) return nullptr;
    for (const auto& v : volumes_)
        if (v.mountId == id) return &v;
    return nullptr;
}

}  // namespace platform
