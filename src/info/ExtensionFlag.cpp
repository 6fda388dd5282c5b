#include "info/ExtensionFlag.h"

#include <cstdint>

#include "platform/macfiles/FinderInfo.h"

namespace info {

namespace {
constexpr std::uint16_t kExtensionHiddenFlag = 0x0010;
}

bool ExtensionFlag::hidden(const std::string& path) {
    auto fi = platform::readFinderInfo(path);
    if (!fi) return false;
    return ((((*fi)[24] << 8) | (*fi)[25]) & kExtensionHiddenFlag) != 0;
}

bool ExtensionFlag::setHidden(const std::string& path, bool on) {
    auto fi = platform::readFinderInfo(path).value_or(platform::FinderInfoBytes{});
    auto flags = static_cast<std::uint16_t>((fi[24] << 8) | fi[25]);
    flags = on ? static_cast<std::uint16_t>(flags | kExtensionHiddenFlag)
               : static_cast<std::uint16_t>(flags & ~kExtensionHiddenFlag);
    fi[24] = static_cast<std::uint8_t>(flags >> 8);
    fi[25] = static_cast<std::uint8_t>(flags & 0xFF);
    return platform::writeFinderInfo(path, fi);
}

}  // namespace info
