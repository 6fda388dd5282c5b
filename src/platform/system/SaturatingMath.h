#pragma once
// Offsets and sizes are 64-bit everywhere; a sum that would overflow
// saturates instead of wrapping, so a hostile length can never turn small.
#include <cstdint>
#include <limits>

namespace platform {

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

}  // namespace platform
