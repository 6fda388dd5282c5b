/*
 * Builds a text description of one mounted volume, each line ending in a carriage return, from its
 * Volume record, a statvfs of its mount point, a scan of the by-UUID link directory and a
 * removable-drive check. describe gets the sizes through space and the identifier through uuidOf.
 * space and spaceOf differ only in how they call statvfs, and both convert the result through
 * spaceFrom. A value that cannot be found is printed empty, and the line is still written.
 */
#include "platform/queries/VolumeDescription.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include "platform/identity/VolumeList.h"
#include "platform/queries/ScriptedQueries.h"

#include <dirent.h>

namespace platform {

namespace {
// Resolves the device path, then resolves each link in byUuidDir and returns the name of the first
// link whose target is the same path, with octal escapes decoded. It returns "" when the device is
// empty or unresolvable, when the directory cannot be opened, or when no link matches.
std::string uuidOf(const Volume& v, const std::string& byUuidDir) {
    char wanted[PATH_MAX];
    if (v.device.empty() || !::realpath(v.device.c_str(), wanted)) return {};
    DIR* d = ::opendir(byUuidDir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        // Skips "." and "..", and any other entry whose name starts with a dot.
        if (e->d_name[0] == '.') continue;
        char target[PATH_MAX];
        std::string link = byUuidDir + "/" + e->d_name;
        if (::realpath(link.c_str(), target) && std::string(target) == wanted) {
            found = VolumeList::decodeOctalEscapes(e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

VolumeSpace spaceFrom(const struct statvfs& st) {
    VolumeSpace s;
    // The block counts are in units of f_frsize, and f_bsize is used when that is zero. For
    // example, 1000 blocks of 4096 bytes give a totalBytes of 4096000.
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    s.known = true;
    s.totalBytes = static_cast<std::uint64_t>(st.f_blocks) * unit;
    s.usedBytes = static_cast<std::uint64_t>(st.f_blocks - st.f_bfree) * unit;
    // f_bavail leaves out the blocks reserved for the superuser, so freeBytes can be less than
    // totalBytes minus usedBytes.
    s.freeBytes = static_cast<std::uint64_t>(st.f_bavail) * unit;
    return s;
}

}  // namespace

VolumeSpace VolumeDescription::space(const std::string& mountPoint) {
    struct statvfs st;
    // On failure this returns a default VolumeSpace with known false, and describe then prints
    // empty size lines.
    return ::statvfs(mountPoint.c_str(), &st) == 0 ? spaceFrom(st) : VolumeSpace{};
}

VolumeSpace VolumeDescription::spaceOf(int fd) {
    struct statvfs st;
    return ::fstatvfs(fd, &st) == 0 ? spaceFrom(st) : VolumeSpace{};
}

std::string VolumeDescription::fileSystemLine(const Volume& volume) { return "File System: " + volume.fsType + "\r"; }

std::string VolumeDescription::describe(const Volume& v, const std::string& sysRoot, const std::string& byUuidDir) {
    VolumeSpace s = space(v.mountPoint);
    std::string out;
    out += "   Device Node:        " + v.device + "\r";
    out += "   Mount Point:        " + v.mountPoint + "\r";
    out += "   File System:        " + v.fsType + "\r";
    out += "   Volume Name:        " + v.name + "\r";
    out += "   UUID:               " + uuidOf(v, byUuidDir) + "\r";
    // When statvfs failed, the value is left empty rather than printed as 0.
    out += "   Total Size:         " + (s.known ? std::to_string(s.totalBytes) + " Bytes" : std::string()) + "\r";
    out += "   Free Space:         " + (s.known ? std::to_string(s.freeBytes) + " Bytes" : std::string()) + "\r";
    out += std::string("   Read-Only:          ") + (v.readOnly ? "Yes" : "No") + "\r";
    out +=
        std::string("   Removable:          ") + (ScriptedQueries::onRemovableDrive(v, sysRoot) ? "Yes" : "No") + "\r";
    return out;
}

}  // namespace platform
