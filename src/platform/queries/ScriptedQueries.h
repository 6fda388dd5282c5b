#pragma once
// The six item queries, run as native scripts numbered 168 to 173. Each is
// given the item's POSIX path, or a descriptor held on it, and answers text.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/queries/ScriptRunner.h"

namespace platform {

class VolumeList;
struct Volume;

class ScriptedQueries {
public:
    enum Number : int {
        kGetLock = 168,
        kGetSizeOfFolder = 169,
        kGetExtensionOfFile = 170,
        kGetPermissionsOfDisk = 171,
        kGetStartDisk = 172,
        kGetEjectableDisk = 173,
    };

    // The queries. Each registers the six scripts on first use and runs its
    // own through ScriptRunner::instance(). GetSizeOfFolder raises
    // NilObjectException when the item is missing or its folder unreadable.
    static std::string GetLock(const std::vector<ScriptValue>& args);
    static std::string GetSizeOfFolder(const std::vector<ScriptValue>& args);
    static std::string GetExtensionOfFile(const std::vector<ScriptValue>& args);
    static std::string GetPermissionsOfDisk(const std::vector<ScriptValue>& args);
    static std::string GetStartDisk(const std::vector<ScriptValue>& args);
    static std::string GetEjectableDisk(const std::vector<ScriptValue>& args);

    // Puts the six native scripts into `runner` (again), replacing whatever
    // was registered under their numbers.
    static void registerScripts(ScriptRunner& runner);

    // The answers themselves, for a POSIX path.
    static std::string lockAnswer(const std::string& path);          // "true" / "false"
    static std::string sizeOfFolderAnswer(const std::string& path);  // decimal digits; may throw
    static std::string extensionAnswer(const std::string& path);     // without the dot; "" when none
    static std::string extensionOfName(const std::string& name);     // the same rule, of the name alone
    // "owner;group;rdwr,;read,;none,": each privilege code ends one
    // character before its field's end. "" for a missing item.
    static std::string permissionsOfDiskAnswer(const std::string& path);
    static std::string startDiskAnswer(const std::string& path);  // "true" / "false"
    // "true" when the volume mounted at `path` sits on a removable or USB
    // drive per sysfs (rooted at `sysRoot`); never for "/".
    static std::string ejectableDiskAnswer(const std::string& path, const VolumeList& volumes,
                                           const std::string& sysRoot = "/sys");
    static bool onRemovableDrive(const Volume& volume, const std::string& sysRoot = "/sys");

    // The same answers for an item held open by `fd` (O_PATH is enough),
    // asked of the descriptor so that they are about the item the caller
    // shows, never about whatever bears its name by now. A query handed a
    // 32-bit integer takes it for such a descriptor.
    static std::string heldLockAnswer(int fd);
    static std::int64_t heldSizeOfFolder(int fd);  // may throw as sizeOfFolder
    static std::string heldPermissionsAnswer(int fd);
    static std::string heldStartDiskAnswer(int fd);
    static std::string heldEjectableAnswer(int fd, const VolumeList& volumes, const std::string& sysRoot = "/sys");

    // The bytes of every file below `path`, by FolderSizeWalker (links
    // counted as themselves, never followed; one file system; each
    // hard-linked file once). Raises NilObjectException when `path` is
    // missing, or is a folder of which any part could not be read.
    static std::int64_t sizeOfFolder(const std::string& path);
};

}  // namespace platform
