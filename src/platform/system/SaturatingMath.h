#pragma once
// Offsets and sizes are 64-bit everywhere; conversions that would overflow
// saturate instead of wrapping, so a hostile length can never turn small.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace platform {

template <typename To, typename From>
constexpr To saturateCast(From v) noexcept {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    if constexpr (std::is_signed_v<From>) {
        if (v < 0) {
            if constexpr (std::is_unsigned_v<To>) return 0;
            else if (static_cast<std::intmax_t>(v) < static_cast<std::intmax_t>(std::numeric_limits<To>::min()))
                return std::numeric_limits<To>::min();
            return static_cast<To>(v);
        }
    }
    if (static_cast<std::uintmax_t>(v) > static_cast<std::uintmax_t>(std::numeric_limits<To>::max()))
        return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

}  // namespace platform
