/*
 * Tests the UTC offset and the conversion between Unix seconds and the 1904-based local clock,
 * under the zone ZoneGuard sets for each block. The round trip must hold in both directions,
 * across daylight time and for unsigned values above 2^31.
 */
#include "platform/macfiles/LocalTime.h"

#include <gtest/gtest.h>

#include "support/ZoneGuard.h"

#include <cstdlib>
#include <ctime>
#include <string>

TEST(LocalTime, OffsetFollowsTheZone) {
    {
        // POSIX zone strings count hours west of UTC, so "IST-5:30" is 5*60 + 30 = 330 minutes
        // east.
        ZoneGuard z("IST-5:30");
        EXPECT_EQ(platform::utcOffsetMinutesNow(), 330);
    }
    {
        ZoneGuard z("NST+3:30");  // west of UTC: negative, truncated toward zero
        EXPECT_EQ(platform::utcOffsetMinutesNow(), -210);
    }
    {
        ZoneGuard z("UTC0");
        EXPECT_EQ(platform::utcOffsetMinutesNow(), 0);
    }
}

TEST(LocalTime, MacDatesAreLocalWallClock) {
    struct Case {
        const char* tz;
        std::int64_t unix;
        std::uint32_t mac;
    };
    // 2001-01-01 00:00:00 UTC is 3061152000 seconds after 1904-01-01.
    const Case cases[] = {
        {"UTC0", 978307200, 3061152000u},
        {"IST-5:30", 978307200, 3061152000u + 19800},
        {"EST5EDT,M3.2.0,M11.1.0", 978307200, 3061152000u - 5 * 3600},
        // In July the same zone is on daylight time.
        {"EST5EDT,M3.2.0,M11.1.0", 994000000, static_cast<std::uint32_t>(994000000 + 2082844800LL - 4 * 3600)},
    };
    for (const auto& c : cases) {
        ZoneGuard z(c.tz);
        // 2082844800 is the seconds between the 1904 and 1970 origins. The July case shifts by
        // four hours instead of five because daylight time is in effect.
        EXPECT_EQ(platform::unixToMac1904Local(c.unix), c.mac) << c.tz;
        EXPECT_EQ(platform::mac1904LocalToUnix(c.mac), c.unix) << c.tz;
    }
}

TEST(LocalTime, DatesPast2040ComeBackUnsigned) {
    ZoneGuard z("UTC0");
    // 2^31 seconds after 1904 is in 1972; 0xFFFFFFFF is in 2040.
    EXPECT_EQ(platform::mac1904LocalToUnix(0xFFFFFFFFu), 0xFFFFFFFFLL - 2082844800LL);
    EXPECT_EQ(platform::unixToMac1904Local(0xFFFFFFFFLL - 2082844800LL), 0xFFFFFFFFu);
}
