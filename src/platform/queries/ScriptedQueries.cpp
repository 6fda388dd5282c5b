#include "platform/queries/ScriptedQueries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/identity/FolderItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/system/FdIo.h"
#include "platform/system/RuntimeExceptions.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderSizeWalker.h"

namespace platform {

namespace {

// A query names its item by one text, the item's path, or by one integer:
// a descriptor the caller holds on the item (an O_PATH one serves), so that
// the answer is about the item the caller shows whatever its name is now.
// No parameter at all names no item.
std::string pathOf(const std::vector<ScriptParam>& params) {
    if (params.empty()) return {};
    if (const auto* s = std::get_if<std::string>(&params[0])) return *s;
    return {};
}

int heldOf(const std::vector<ScriptParam>& params) {
    if (params.empty()) return -1;
    const auto* fd = std::get_if<std::int32_t>(&params[0]);
    return fd ? *fd : -1;
}

bool describe(int fd, struct statx& sx) {
    return fd >= 0 && ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0;
}

// The last component of the name the kernel gives a descriptor now.
std::string heldName(int fd) {
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {};
    link.resize(static_cast<size_t>(n));
    return link.substr(link.rfind('/') + 1);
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
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    char buf[64];
    return std::string(buf, readFull(fd.get(), buf, sizeof buf).bytes);
}

}  // namespace

void ScriptedQueries::registerScripts(ScriptRunner& runner) {
    runner.registerScript(kGetLock, [](const auto& p) {
        const int fd = heldOf(p);
        return fd >= 0 ? heldLockAnswer(fd) : lockAnswer(pathOf(p));
    });
    runner.registerScript(kGetSizeOfFolder, [](const auto& p) {
        const int fd = heldOf(p);
        return fd >= 0 ? std::to_string(heldSizeOfFolder(fd)) : sizeOfFolderAnswer(pathOf(p));
    });
    runner.registerScript(kGetExtensionOfFile, [](const auto& p) {
        const int fd = heldOf(p);
        return extensionAnswer(fd >= 0 ? heldName(fd) : pathOf(p));
    });
    runner.registerScript(kGetPermissionsOfDisk, [](const auto& p) {
        const int fd = heldOf(p);
        return fd >= 0 ? heldPermissionsAnswer(fd) : permissionsOfDiskAnswer(pathOf(p));
    });
    runner.registerScript(kGetStartDisk, [](const auto& p) {
        const int fd = heldOf(p);
        return fd >= 0 ? heldStartDiskAnswer(fd) : startDiskAnswer(pathOf(p));
    });
    runner.registerScript(kGetEjectableDisk, [](const auto& p) {
        const int fd = heldOf(p);
        return fd >= 0 ? heldEjectableAnswer(fd, *VolumeList::mounted())
                       : ejectableDiskAnswer(pathOf(p), *VolumeList::mounted());
    });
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

std::string ScriptedQueries::heldLockAnswer(int fd) {
    struct statx sx;
    const bool locked = describe(fd, sx) && (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
                        (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
    return locked ? "true" : "false";
}

std::int64_t ScriptedQueries::heldSizeOfFolder(int fd) {
    struct statx sx;
    if (!describe(fd, sx)) throw NilObjectException();
    if (!S_ISDIR(sx.stx_mode)) return static_cast<std::int64_t>(sx.stx_size);
    FolderSizeWalker::Result r = FolderSizeWalker::walkHeld(fd, FolderSizeWalker::Options{});
    if (!r.complete()) throw NilObjectException();
    return r.fileBytes;
}

std::string ScriptedQueries::heldPermissionsAnswer(int fd) {
    struct statx sx;
    if (!describe(fd, sx)) return {};
    const std::uint32_t mode = sx.stx_mode & 07777;
    return folderItemDetail::userName(sx.stx_uid) + ";" + folderItemDetail::groupName(sx.stx_gid) + ";" +
           privilegeCode((mode >> 6) & 7) + ";" + privilegeCode((mode >> 3) & 7) + ";" + privilegeCode(mode & 7);
}

std::string ScriptedQueries::heldStartDiskAnswer(int fd) {
    struct statx sx;
    struct stat root;
    if (!describe(fd, sx) || ::stat("/", &root) != 0) return "false";
    if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != root.st_dev) return "false";
    if (sx.stx_ino == root.st_ino) return "true";
    return VolumeList::mounted()->findMountedAt(fd) ? "true" : "false";
}

std::string ScriptedQueries::heldEjectableAnswer(int fd, const VolumeList& volumes, const std::string& sysRoot) {
    const Volume* v = volumes.findMountedAt(fd);
    return v && v->mountPoint != "/" && onRemovableDrive(*v, sysRoot) ? "true" : "false";
}

std::string ScriptedQueries::sizeOfFolderAnswer(const std::string& path) { return std::to_string(sizeOfFolder(path)); }

std::int64_t ScriptedQueries::sizeOfFolder(const std::string& path) {
    FolderItem item(path);
    if (item.isNull()) throw NilObjectException();
    FolderSizeWalker::Result r = FolderSizeWalker::walk(item.path());
    // A walk that missed part of the tree would answer a number smaller than
    // the folder: say it could not be read instead.
    if (!r.complete()) throw NilObjectException();
    return r.fileBytes;
}

std::string ScriptedQueries::extensionAnswer(const std::string& path) {
    FolderItem item(path);
    return extensionOfName(item.isNull() ? path : item.name());
}

std::string ScriptedQueries::extensionOfName(const std::string& name) {
    // Decided here for files and folders alike, as the Finder does (a
    // duplicate of "Tool.app" stays "….app"):
    //  - the extension follows the last "."; "a.tar.gz" answers "gz";
    //  - a leading "." marks an invisible name, not an extension: ".bashrc"
    //    answers "" (else the base name would be empty);
    //  - a name ending in "." has none;
    //  - text with a space after the last "." is not an extension
    //    ("Report 2.final draft" answers "").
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
    return v && onRemovableDrive(*v, sysRoot) ? "true" : "false";
}

bool ScriptedQueries::onRemovableDrive(const Volume& volume, const std::string& sysRoot) {
    const Volume* v = &volume;
    // Major 0 is an anonymous device: network, FUSE or btrfs subvolume
    // numbers, with no block device to ask.
    if (v->major == 0 || v->mountPoint == "/") return false;
    std::string link = sysRoot + "/dev/block/" + std::to_string(v->major) + ":" + std::to_string(v->minor);
    char resolved[PATH_MAX];
    if (!::realpath(link.c_str(), resolved)) return false;
    std::string dev = resolved;
    std::string disk = dev;
    struct stat st;
    if (::stat((dev + "/partition").c_str(), &st) == 0) disk = dev.substr(0, dev.rfind('/'));
    std::string removable = readSmallFile(disk + "/removable");
    if (!removable.empty() && removable[0] == '1') return true;
    // USB disks often call themselves fixed; they hang below a USB bus.
    return disk.find("/usb") != std::string::npos;
}

}  // namespace platform
