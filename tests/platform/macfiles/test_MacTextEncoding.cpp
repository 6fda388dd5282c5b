#include "platform/macfiles/MacTextEncoding.h"

#include <gtest/gtest.h>

TEST(MacTextEncoding, ScriptChoosesTheEncoding) {
    // Mac Roman 0x8E is e-acute, 0xA5 a bullet.
    EXPECT_EQ(platform::macNameToUtf8("Caf\x8E", 0), "Caf\xC3\xA9");
    EXPECT_EQ(platform::macNameToUtf8("\xA5", 0x7F), "\xE2\x80\xA2");  // no bit 7: the system font's
    EXPECT_EQ(platform::macNameToUtf8("Caf\x8E", 0x80), "Caf\xC3\xA9");
    // Japanese: Shift-JIS hiragana "a" (0x82 0xA0) is U+3042.
    EXPECT_EQ(platform::macNameToUtf8("\x82\xA0", 0x81), "\xE3\x81\x82");
    EXPECT_FALSE(platform::macNameToUtf8("x", 0x80 | 60).has_value());
}
