#include "platform/system/SystemVersion.h"

#include <gtest/gtest.h>

using platform::SystemVersion;

TEST(SystemVersion, AnswersTenFiveForSysvOnly) {
    std::int32_t v = 0;
    EXPECT_EQ(SystemVersion::Gestalt("sysv", &v), SystemVersion::kNoErr);
    EXPECT_EQ(v, 0x1050);
    // The metadata search is offered from 10.4 on, the Downloads folder from 10.5.
    EXPECT_GE(v, 0x1040);
    std::int32_t untouched = 7;
    EXPECT_EQ(SystemVersion::Gestalt("cpuf", &untouched), SystemVersion::kUndefinedSelector);
    EXPECT_EQ(untouched, 7);
}
