#pragma once
// The local offset from UTC, and the classic Macintosh date form: unsigned
// 32-bit seconds since 1904-01-01 00:00 in local time.
#include <cstdint>

namespace platform {

inline constexpr std::int64_t kMac1904ToUnixSeconds = 2082844800;

// Minutes east of UTC at this moment (tm_gmtoff of localtime_r, divided by 60
// and truncated toward zero).
std::int32_t utcOffsetMinutesNow();

// Local 1904-based seconds to Unix time, with the zone's rules at that date
// (daylight saving included).
std::int64_t mac1904LocalToUnix(std::uint32_t seconds);
// Unix time to local 1904-based seconds, modulo 2^32.
std::uint32_t unixToMac1904Local(std::int64_t unixSeconds);

}  // namespace platform
