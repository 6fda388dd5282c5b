#pragma once
// Whether an item's name extension is hidden: bit 0x0010 of the extended
// Finder flags (bytes 24-25 of its Finder information).
#include <string>

namespace info {

class ExtensionFlag {
public:
    static bool hidden(const std::string& path);
    // Writes the flag into the Finder information; false when it cannot.
    static bool setHidden(const std::string& path, bool hidden);
};

}  // namespace info
