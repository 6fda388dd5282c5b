#include "platform/system/ScriptedQueries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/system/FolderItem.h"
#include "platform/system/RuntimeExceptions.h"
#include "platform/system/SaturatingMath.h"
#include "platform/system/VolumeList.h"

namespace platform {

namespace {

// Every caller hands one text, the item's path; an integer handed instead
// reads as its digits, and no parameter at all as no item.
std::string pathOf(const std::vector<ScriptParam>& params) {
    if (params.empty()) return {};
    if (const auto* s = std::get_if<std::string>(&params[0])) return *s;
    return std::to_string(std::get<std::int32_t>(params[0]));
}

std::string privilegeCode(unsigned bits) {
    bool r = bits & 4, w = bits & 2;
    // The trailing "," is the one character the reader expects after a code.
    if (r && w) return "rdwr,";
    if (r) return "read,";
    if (w) return "writ,";
    return "none,";
}

void ensureRegistered() {
    static std::once_flag once;
    std::call_once(once, [] { ScriptedQueries::registerScripts(ScriptRunner::instance()); });
}

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class DirStack {
public:
    ~DirStack() {
        for (DIR* d : dirs_) ::closedir(d);
    }
    void push(DIR* d) { dirs_.push_back(d); }
    DIR* top() const { return dirs_.back(); }
    void pop() {
        ::closedir(dirs_.back());
        dirs_.pop_back();
    }
    bool empty() const { return dirs_.empty(); }

private:
    std::vector<DIR*> dirs_;
};

}  // namespace

void ScriptedQueries::registerScripts(ScriptRunner& runner) {
    runner.registerScript(kGetLock, [](const auto& p) { return lockAnswer(pathOf(p)); });
    runner.registerScript(kGetSizeOfFolder, [](const auto& p) { return sizeOfFolderAnswer(pathOf(p)); });
    runner.registerScript(kGetExtensionOfFile, [](const auto& p) { return extensionAnswer(pathOf(p)); });
    runner.registerScript(kGetPermissionsOfDisk, [](const auto& p) { return permissionsOfDiskAnswer(pathOf(p)); });
    runner.registerScript(kGetStartDisk, [](const auto& p) { return startDiskAnswer(pathOf(p)); });
    runner.registerScript(kGetEjectableDisk,
                          [](const auto& p) { return ejectableDiskAnswer(pathOf(p), *VolumeList::mounted()); });
}

std::string ScriptedQueries::GetLock(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetLock, args);
}
std::string ScriptedQueries::GetSizeOfFolder(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetSizeOfFolder, args);
}
std::string ScriptedQueries::GetExtensionOfFile(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetExtensionOfFile, args);
}
std::string ScriptedQueries::GetPermissionsOfDisk(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetPermissionsOfDisk, args);
}
std::string ScriptedQueries::GetStartDisk(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetStartDisk, args);
}
std::string ScriptedQueries::GetEjectableDisk(const std::vector<ScriptValue>& args) {
    ensureRegistered();
    return ScriptRunner::instance().call(kGetEjectableDisk, args);
}

std::string ScriptedQueries::lockAnswer(const std::string& path) {
    return FolderItem(path).locked() ? "true" : "false";
}

std::string ScriptedQueries::sizeOfFolderAnswer(const std::string& path) {
    return std::to_string(sizeOfFolder(path));
}

std::int64_t ScriptedQueries::sizeOfFolder(const std::string& path) {
    FolderItem item(path);
    if (item.isNull()) throw NilObjectException();
    int top = ::open(item.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        int err = errno;
        struct stat st;
        // Not a folder (a file, or a link, which is never followed): its own length.
        if ((err == ENOTDIR || err == ELOOP) && ::lstat(item.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return static_cast<std::int64_t>(st.st_size);
        throw NilObjectException();
    }
    struct stat topStat;
    DIR* topDir = ::fstat(top, &topStat) == 0 ? ::fdopendir(top) : nullptr;
    if (!topDir) {
        ::close(top);
        throw NilObjectException();
    }
    const dev_t device = topStat.st_dev;
    // A file with several hard links holds its bytes once; counting it per
    // name would report more than the folder occupies.
    std::unordered_set<ino_t> linkedSeen;
    std::int64_t total = 0;
    DirStack stack;
    stack.push(topDir);

    auto descend = [&](int parentFd, const char* name) {
        int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A sub-folder we may not read is left out, as a file manager does:
        // the rest of the size is still worth showing.
        if (fd < 0) return;
        struct stat st;
        // Another file system mounted inside is not part of this folder's size.
        if (::fstat(fd, &st) != 0 || st.st_dev != device) {
            ::close(fd);
            return;
        }
        if (DIR* d = ::fdopendir(fd)) stack.push(d);
        else ::close(fd);
    };

    errno = 0;
    bool firstRead = true;
    while (!stack.empty()) {
        DIR* dir = stack.top();
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (!e) {
            // The top folder failing at its very first read is an unreadable folder.
            if (firstRead && errno != 0 && dir == topDir) throw NilObjectException();
            stack.pop();
            continue;
        }
        firstRead = false;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        int dfd = ::dirfd(dir);
        if (e->d_type == DT_DIR) {
            descend(dfd, n);
            continue;
        }
        struct stat st;
        if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            descend(dfd, n);
            continue;
        }
        if (st.st_nlink > 1 && !S_ISLNK(st.st_mode) && !linkedSeen.insert(st.st_ino).second) continue;
        total = saturating_add(total, static_cast<std::int64_t>(st.st_size));
    }
    return total;
}

std::string ScriptedQueries::extensionAnswer(const std::string& path) {
    // Decided here for files and folders alike, as the Finder does (a
    // duplicate of "Tool.app" stays "….app"):
    //  - the extension follows the last "."; "a.tar.gz" answers "gz";
    //  - a leading "." marks an invisible name, not an extension: ".bashrc"
    //    answers "" (else the base name would be empty);
    //  - a name ending in "." has none;
    //  - text with a space after the last "." is not an extension
    //    ("Report 2.final draft" answers "").
    FolderItem item(path);
    std::string name = item.isNull() ? path : item.name();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string ext = name.substr(dot + 1);
    if (ext.find(' ') != std::string::npos) return {};
    return ext;
}

std::string ScriptedQueries::permissionsOfDiskAnswer(const std::string& path) {
    FolderItem item(path);
    if (!item.exists()) return {};
    std::uint32_t mode = item.permissions();
    return item.owner() + ";" + item.group() + ";" + privilegeCode((mode >> 6) & 7) + ";" +
           privilegeCode((mode >> 3) & 7) + ";" + privilegeCode(mode & 7);
}

std::string ScriptedQueries::startDiskAnswer(const std::string& path) {
    // The start-up volume is the file system holding "/", asked of its mount
    // point (a volume); a folder on it is not a volume.
    FolderItem item(path);
    if (item.isNull()) return "false";
    if (item.path() == "/") return "true";
    struct stat st, root;
    if (::lstat(item.path().c_str(), &st) != 0 || ::stat("/", &root) != 0) return "false";
    return st.st_dev == root.st_dev && item.isVolume() ? "true" : "false";
}

std::string ScriptedQueries::ejectableDiskAnswer(const std::string& path, const VolumeList& volumes,
                                                 const std::string& sysRoot) {
    FolderItem item(path);
    if (item.isNull() || item.path() == "/") return "false";
    const Volume* v = volumes.findByMountPoint(item.path());
    // Major 0 is an anonymous device: network, FUSE or btrfs subvolume
    // numbers, with no block device to ask.
    if (!v || v->major == 0) return "false";
    std::string link = sysRoot + "/dev/block/" + std::to_string(v->major) + ":" + std::to_string(v->minor);
    char resolved[PATH_MAX];
    if (!::realpath(link.c_str(), resolved)) return "false";
    std::string dev = resolved;
    std::string disk = dev;
    struct stat st;
    if (::stat((dev + "/partition").c_str(), &st) == 0) disk = dev.substr(0, dev.rfind('/'));
    std::string removable = readSmallFile(disk + "/removable");
    if (!removable.empty() && removable[0] == '1') return "true";
    // USB disks often call themselves fixed; they hang below a USB bus.
    if (disk.find("/usb") != std::string::npos) return "true";
    return "false";
}

}  // namespace platform
