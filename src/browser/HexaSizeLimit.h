#pragma once
// Whether a file is small enough for the hexadecimal view and dump.
#include <cstdint>

namespace browser {

class HexaSizeLimit {
public:
    // Within when the limit is off, or when `length` is at most
    // sizeMax x 1000 bytes (equality passes). The product is formed as the
    // stored setting always was, a signed 32-bit multiply of the 16-bit
    // value, so a negative setting admits no file.
    static bool within(bool flagLimitHexa, std::int16_t sizeMaxHexa, std::int64_t length);
};

}  // namespace browser
