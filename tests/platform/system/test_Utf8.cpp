// Code points written as UTF-8, at each boundary of the encoding's lengths,
// and read back: every form that is no character is told apart.
#include "platform/system/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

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

TEST(Utf8, ReadsACharacterOrSaysThereIsNone) {
    const struct {
        std::string_view bytes;
        char32_t code;
        std::size_t length;  // 0: no character
    } cases[] = {
        {"A", U'A', 1},
        {std::string_view("\0", 1), 0, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC3\xA9tail", 0xE9, 2},  // only the first character is read
        // Overlong forms of "/" and of the last code point of each length.
        {"\xC0\xAF", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xE0\x9F\xBF", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        // Surrogates, alone or paired as CESU-8 writes them.
        {"\xED\xA0\x80", 0, 0},
        {"\xED\xBF\xBF", 0, 0},
        {"\xED\xA0\xBD\xED\xB8\x80", 0, 0},
        // Past U+10FFFF, and the lead bytes no character starts with.
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF7\xBF\xBF\xBF", 0, 0},
        {"\xF8\x88\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        // A continuation byte where a character should start.
        {"\x80", 0, 0},
        {"\xBF", 0, 0},
        // Cut short by the end, or broken by a byte that does not continue.
        {"\xC3", 0, 0},
        {"\xE2\x82", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
        {"\xC3"
         "A",
         0, 0},
        {"\xE2\x82\xC3\xA9", 0, 0},
    };
    for (const auto& c : cases) {
        const platform::DecodedUtf8 d = platform::decodeUtf8(c.bytes, 0);
        const std::string shown = testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(d.length, c.length) << shown;
        if (c.length) {
            EXPECT_EQ(std::uint32_t(d.code), std::uint32_t(c.code)) << shown;
        }
    }
}

TEST(Utf8, ReadsFromWhereItIsToldAndNotPastTheEnd) {
    // The last test cuts the view after a lead byte whose continuation lies
    // past its end.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xC3\xA9";
    EXPECT_EQ(platform::decodeUtf8(text, 1).code, char32_t(0xE9));
    EXPECT_EQ(platform::decodeUtf8(text, 3).code, char32_t(0x20AC));
    EXPECT_EQ(platform::decodeUtf8(text, 3).length, 3u);
    EXPECT_EQ(platform::decodeUtf8(text, 2).length, 0u);
    EXPECT_EQ(platform::decodeUtf8(std::string_view(text).substr(0, 7), 6).length, 0u);
}

}  // namespace
