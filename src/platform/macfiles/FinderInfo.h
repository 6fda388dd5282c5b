#pragma once
// Finder information of an item: 32 bytes in the classic layout (16 bytes of
// FInfo/DInfo, then 16 bytes of extended information), big-endian fields.
//
// On Linux it lives in the extended attribute "user.com.apple.FinderInfo",
// the same name macOS uses, so files copied between the systems keep it.
// Where the file system refuses user extended attributes, it lives in entry 9
// of the item's AppleDouble companion "._name" instead.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/SystemError.h"

namespace platform {

class HeldItem;

using FinderInfoBytes = std::array<std::uint8_t, 32>;

inline constexpr const char* kFinderInfoXattrName = "user.com.apple.FinderInfo";

// The item's Finder information, or nothing when it has none (or does not
// exist). Never follows a symbolic link.
std::optional<FinderInfoBytes> readFinderInfo(const std::string& path);

// Stores the item's Finder information; false when neither the extended
// attribute nor the companion could be written.
bool writeFinderInfo(const std::string& path, const FinderInfoBytes& info);

// Stores the Finder information of the open file `fd` in its extended
// attribute; false when that is refused (or of another kind of error), the
// caller then storing it by path, where the companion can take it.
bool writeFinderInfoToDescriptor(int fd, const FinderInfoBytes& info);

// The Finder information the companion of `path` holds, if any (what
// readFinderInfo gives for an item without the extended attribute).
std::optional<FinderInfoBytes> readCompanionFinderInfo(const std::string& path);

// The Finder information of an item held open: its extended attribute read
// through the hold, else the companion beside it in the held folder. No path
// of the item is looked up again.
std::optional<FinderInfoBytes> readFinderInfo(const HeldItem& item);

// Stores the held item's Finder information through the hold; no error, or
// what kept it from being stored. A locked item is left as it is (EPERM); the companion takes it only
// where the file system keeps no user attributes, never where the attribute
// was refused for want of rights.
SystemError writeFinderInfo(const HeldItem& item, const FinderInfoBytes& info);

// Test hook: when set, the extended attribute is neither read nor written, as
// on a file system without user extended attributes.
void setFinderInfoXattrsDisabledForTesting(bool disabled);

// Convenience views of the classic fields.
inline std::string finderInfoType(const FinderInfoBytes& fi) {
    return std::string(reinterpret_cast<const char*>(fi.data()), 4);
}
inline std::string finderInfoCreator(const FinderInfoBytes& fi) {
    return std::string(reinterpret_cast<const char*>(fi.data()) + 4, 4);
}

}  // namespace platform
