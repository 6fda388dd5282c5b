#include "platform/macfiles/LocalTime.h"

#include <ctime>

namespace platform {

std::int32_t utcOffsetMinutesNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&now, &tm)) return 0;
    return static_cast<std::int32_t>(tm.tm_gmtoff / 60);  // C++ division truncates toward zero
}

std::int64_t mac1904LocalToUnix(std::uint32_t seconds) {
    // The field is a wall-clock reading: break it down as if it were UTC, then
    // let mktime find the instant that shows that reading in the local zone.
    std::time_t wall = static_cast<std::time_t>(static_cast<std::int64_t>(seconds) - kMac1904ToUnixSeconds);
    std::tm tm{};
    if (!gmtime_r(&wall, &tm)) return wall;
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) {
        // -1 is also a valid instant; only fall back when the reading is not that instant.
        std::tm check{};
        if (!localtime_r(&t, &check) || timegm(&check) != wall) return wall;
    }
    return static_cast<std::int64_t>(t);
}

std::uint32_t unixToMac1904Local(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    std::int64_t wall = unixSeconds;
    if (localtime_r(&t, &tm)) wall = unixSeconds + tm.tm_gmtoff;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(wall + kMac1904ToUnixSeconds));
}

}  // namespace platform
