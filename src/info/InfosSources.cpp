/*
 * Answers the panel's questions through the system. Most scripted queries get the descriptor held
 * on the item, so they ask about the opened item; the extension query takes the item's path
 * instead. Volume space and the file-system line come from the volume description, and the user
 * and group listings come from the account names.
 */
#include "info/InfosSources.h"

#include "platform/identity/HeldItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/queries/ScriptedQueries.h"
#include "platform/queries/VolumeDescription.h"
#include "platform/system/AccountNames.h"

namespace info {

using platform::HeldItem;
using platform::ScriptedQueries;
using platform::ScriptValue;

namespace {

// The queries take a descriptor held on the item as their one integer.
std::vector<ScriptValue> held(const HeldItem& item) { return {static_cast<std::int32_t>(item.descriptor())}; }

}  // namespace

std::string SystemInfosSources::GetLock(const HeldItem& item) { return ScriptedQueries::GetLock(held(item)); }
// The extension is the name's: asked of the name the panel shows.
std::string SystemInfosSources::GetExtensionOfFile(const HeldItem& item) {
    return ScriptedQueries::GetExtensionOfFile({item.item().path()});
}
std::string SystemInfosSources::GetEjectableDisk(const HeldItem& item) {
    return ScriptedQueries::GetEjectableDisk(held(item));
}
std::string SystemInfosSources::GetStartDisk(const HeldItem& item) { return ScriptedQueries::GetStartDisk(held(item)); }
std::string SystemInfosSources::GetPermissionsOfDisk(const HeldItem& item) {
    return ScriptedQueries::GetPermissionsOfDisk(held(item));
}

// total and used are written even when the space is not known, and the caller then sees false.
bool SystemInfosSources::volumeSpace(const HeldItem& item, std::uint64_t& total, std::uint64_t& used) {
    platform::VolumeSpace s = platform::VolumeDescription::spaceOf(item.descriptor());
    total = s.totalBytes;
    used = s.usedBytes;
    return s.known;
}

std::string SystemInfosSources::fileSystemLine(const platform::Volume& volume) {
    return platform::VolumeDescription::fileSystemLine(volume);
}

// The listings are returned as the account names give them, one name to a line.
std::string SystemInfosSources::usersListing() { return platform::AccountNames::users(); }
std::string SystemInfosSources::groupsListing() { return platform::AccountNames::groups(); }

}  // namespace info
