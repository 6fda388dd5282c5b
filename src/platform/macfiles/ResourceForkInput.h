#pragma once
// Read access to an item's resource fork: entry 2 of its AppleDouble
// companion. An item without a companion, or whose companion holds no fork,
// has an empty fork. Results are File Manager style codes.
#include "platform/macfiles/AppleDouble.h"

#include <cstdint>
#include <string>

namespace platform {

class ResourceForkInput {
public:
    // noErr, fnfErr when the item does not exist, or the code of the failure.
    std::int16_t open(const std::string& ownerPath);
    void close();
    bool isOpen() const { return open_; }
    // The fork's logical length, fixed when it was opened.
    std::int64_t length() const { return length_; }
    // Reads up to n bytes at `position` of the fork (never past its end);
    // `moved` receives the count.
    std::int16_t read(std::int64_t position, void* dst, std::size_t n, std::size_t& moved);

private:
    AppleDouble companion_;
    bool open_ = false;
    std::uint64_t offset_ = 0;
    std::int64_t length_ = 0;
};

}  // namespace platform
