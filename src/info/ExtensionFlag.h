#pragma once
// Whether an item's name extension is hidden: bit 0x0010 of the extended
// Finder flags (bytes 24-25 of its Finder information).
#include <optional>
#include <string>

#include "platform/macfiles/FinderInfo.h"

namespace platform {
class HeldItem;
}

namespace info {

class ExtensionFlag {
public:
    static bool hidden(const std::optional<platform::FinderInfoBytes>& info);
    static bool hidden(const std::string& path);
    static bool hidden(const platform::HeldItem& item);
    // Writes the flag into the held item's Finder information, through the
    // hold; no error, or why not (EPERM for a locked item).
    static platform::SystemError setHidden(const platform::HeldItem& item, bool hidden);
};

}  // namespace info
