#pragma once
// What the zip classes read and write of an item's catalog information: its
// Finder information (type, creator, Finder flags, extended Finder flags and
// the script code of its name) and its Unix mode. Results are File Manager
// style codes (see FileManagerCodes.h).
#include "platform/macfiles/FinderInfo.h"

#include <cstdint>
#include <string>

namespace platform {

// Offsets within the 32 Finder-information bytes.
inline constexpr std::size_t kFinderFlagsOffset = 8;     // 2 bytes, high byte first
inline constexpr std::size_t kScriptCodeOffset = 24;     // extended info byte 8
inline constexpr std::size_t kExtendedFlagsOffset = 25;  // extended info byte 9

// The item's Finder information (zeros when it has none). fnfErr when the
// item does not exist. Never follows a symbolic link.
std::int16_t getCatalogFinderInfo(const std::string& path, FinderInfoBytes& info);
// Writes it back; fnfErr for a missing item, ioErr when it could not be stored.
std::int16_t setCatalogFinderInfo(const std::string& path, const FinderInfoBytes& info);

// The 16-bit Unix mode (type and permission bits); mode 0 and an error code
// when the item cannot be examined.
std::int16_t getUnixMode(const std::string& path, std::int32_t& mode);
// Sets the permission bits of mode. Set-user-ID and set-group-ID bits are
// always dropped (modes come from archives); a symbolic link is never followed
// and never changed.
std::int16_t setUnixMode(const std::string& path, std::int32_t mode);
// (mode AND mask) OR bits, written back as above. The code of the read when
// it failed, else that of the write.
std::int16_t updateUnixPermissions(const std::string& path, std::int32_t mask, std::int32_t bits);

}  // namespace platform
