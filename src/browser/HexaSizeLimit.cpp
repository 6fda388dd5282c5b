/*
 * Decides whether a file's length is within the hexadecimal size limit, counted in thousands of
 * bytes.
 */
#include "browser/HexaSizeLimit.h"

namespace browser {

bool HexaSizeLimit::within(bool flagLimitHexa, std::int16_t sizeMaxHexa, std::int64_t length) {
    if (!flagLimitHexa) return true;
    const std::int32_t limit = std::int32_t(sizeMaxHexa) * 1000;  // at most 32,767,000: no overflow
    // A setting of 5 gives 5000, so a 5000-byte file is within and a 5001-byte file is not.
    return length <= std::int64_t(limit);
}

}  // namespace browser
