/*
 * Reads and sets the hide-extension bit in an item's Finder information: the path and held-item
 * readers fetch the bytes and defer to the check on optional bytes, and setHidden writes the
 * record back with only that bit changed.
 */
#include "info/ExtensionFlag.h"

#include <cstdint>

#include "platform/identity/HeldItem.h"
#include "platform/system/ByteOrder.h"

namespace info {

namespace {
constexpr std::uint16_t kExtensionHiddenFlag = 0x0010;
constexpr std::size_t kExtendedFlags = 24;
}  // namespace

bool ExtensionFlag::hidden(const std::optional<platform::FinderInfoBytes>& info) {
    // Absent Finder information reads as not hidden; the two flag bytes are read big-endian.
    return info && (platform::bytes::be16(info->data() + kExtendedFlags) & kExtensionHiddenFlag) != 0;
}

bool ExtensionFlag::hidden(const std::string& path) { return hidden(platform::readFinderInfo(path)); }

bool ExtensionFlag::hidden(const platform::HeldItem& item) { return hidden(platform::readFinderInfo(item)); }

platform::SystemError ExtensionFlag::setHidden(const platform::HeldItem& item, bool on) {
    // An item with no Finder information starts from a default record, so turning the flag on or
    // off still writes one.
    auto fi = platform::readFinderInfo(item).value_or(platform::FinderInfoBytes{});
    std::uint16_t flags = platform::bytes::be16(fi.data() + kExtendedFlags);
    flags = on ? static_cast<std::uint16_t>(flags | kExtensionHiddenFlag)
               : static_cast<std::uint16_t>(flags & ~kExtensionHiddenFlag);
    platform::bytes::putBe16(fi.data() + kExtendedFlags, flags);
    return platform::writeFinderInfo(item, fi);
}

}  // namespace info
