#include "info/InfosSources.h"

#include "platform/system/AccountNames.h"
#include "platform/system/ScriptedQueries.h"
#include "platform/system/VolumeDescription.h"
#include "platform/system/VolumeList.h"

namespace info {

using platform::ScriptedQueries;

std::string SystemInfosSources::GetLock(const std::string& path) { return ScriptedQueries::GetLock({path}); }
std::string SystemInfosSources::GetExtensionOfFile(const std::string& path) {
    return ScriptedQueries::GetExtensionOfFile({path});
}
std::string SystemInfosSources::GetEjectableDisk(const std::string& path) {
    return ScriptedQueries::GetEjectableDisk({path});
}
std::string SystemInfosSources::GetStartDisk(const std::string& path) { return ScriptedQueries::GetStartDisk({path}); }
std::string SystemInfosSources::GetPermissionsOfDisk(const std::string& path) {
    return ScriptedQueries::GetPermissionsOfDisk({path});
}

bool SystemInfosSources::volumeSpace(const std::string& mountPoint, std::uint64_t& total, std::uint64_t& used) {
    platform::VolumeSpace s = platform::VolumeDescription::space(mountPoint);
    total = s.totalBytes;
    used = s.usedBytes;
    return s.known;
}

std::string SystemInfosSources::fileSystemLine(const std::string& mountPoint) {
    auto list = platform::VolumeList::mounted();
    const platform::Volume* v = list ? list->findByMountPoint(mountPoint) : nullptr;
    return v ? platform::VolumeDescription::fileSystemLine(*v) : std::string();
}

std::string SystemInfosSources::usersListing() { return platform::AccountNames::users(); }
std::string SystemInfosSources::groupsListing() { return platform::AccountNames::groups(); }

}  // namespace info
