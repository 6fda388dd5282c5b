// Code points written as UTF-8, at each boundary of the encoding's lengths.
#include "platform/system/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Utf8, WritesEachLengthUpToItsLastCodePoint) {
    const struct {
        char32_t c;
        const char* bytes;
    } cases[] = {
        {U'\0', "\x00"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        platform::appendUtf8(out, c.c);
        const std::string want = c.c == 0 ? std::string("x\0", 2) : "x" + std::string(c.bytes);
        EXPECT_EQ(out, want) << std::hex << std::uint32_t(c.c);
    }
}

}  // namespace
