// Counts read the same wherever they show, whatever the locale.
#include "platform/system/CountText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(CountText, GroupsThousandsWithCommas) {
    struct Case {
        std::uint64_t n;
        const char* grouped;
        const char* items;
    };
    // The rows cover zero, the singular 1, the first group boundary at 1000 and the largest
    // uint64_t, which needs six commas. Of these, only 1 takes "item".
    const Case cases[] = {
        {0, "0", "0 items"},
        {1, "1", "1 item"},
        {999, "999", "999 items"},
        {1000, "1,000", "1,000 items"},
        {123456, "123,456", "123,456 items"},
        {1234567, "1,234,567", "1,234,567 items"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 items"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::groupedCount(c.n), c.grouped);
        EXPECT_EQ(platform::itemCount(c.n), c.items);
    }
}

}  // namespace
