// A name's bytes as the person sees them, and the text typed back to bytes:
// every character that would be drawn as nothing, as a break or as
// something else shows as an escape, and every shown text reads back to the
// very bytes it shows.
#include "platform/identity/VisibleName.h"
#include "platform/system/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Shown {
    const char* what;
    std::string bytes;
    std::string visible;
};

const std::vector<Shown>& shownCases() {
    static const std::vector<Shown> cases = {
        {"empty", "", ""},
        {"plain", "Report 2024 (final).pdf", "Report 2024 (final).pdf"},
        {"shell characters", "a b 'q' ;$x*?", "a b 'q' ;$x*?"},
        {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81"},
        {"U+FFFD as itself", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"line feed", "-nl\nrest", "-nl\\nrest"},
        {"BEL, TAB and CR", "a\ab\tc\rd", "a\\ab\\tc\\rd"},
        {"BS, VT and FF", "\b\v\f", "\\b\\v\\f"},
        {"other C0 and DEL", "\x01\x1b\x1f\x7f", "\\x01\\x1B\\x1F\\x7F"},
        {"NUL", "a\0b"s, "a\\x00b"},
        {"U+009C",
         "short\xc2\x9c"
         "end",
         "short\\xC2\\x9Cend"},
        {"C1 ends", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xC2\\x80\\xC2\\x9F\xc2\xa0"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},
        {"backslash", "C:\\dir\\n", "C:\\\\dir\\\\n"},
        {"Latin-1 byte", "caf\xe9", "caf\\xE9"},
        {"stray bytes", "\xff\xfe raw", "\\xFF\\xFE raw"},
        {"overlong", "\xc0\xaf", "\\xC0\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"sequence cut short", "cut \xe2\x82", "cut \\xE2\\x82"},
        {"U+009C's bytes apart", "\x9c", "\\x9C"},
        {"all of them",
         "a\nb\ac\td\xc2\x9c"
         "e\xff",
         "a\\nb\\ac\\td\\xC2\\x9Ce\\xFF"},
    };
    return cases;
}

TEST(VisibleName, ShowsEveryByteThatWouldNotBeSeenAsAnEscape) {
    for (const Shown& c : shownCases()) EXPECT_EQ(platform::visibleName(c.bytes), c.visible) << c.what;
}

TEST(VisibleName, EachShownNameReadsBackToItsBytes) {
    for (const Shown& c : shownCases()) EXPECT_EQ(platform::nameFromVisible(c.visible), c.bytes) << c.what;
}

// Every byte string of one and two bytes, and of three made of the bytes
// that start, continue or break a sequence: its visible form reads back to
// it (so no two names ever look alike) and holds no character drawn unseen.
TEST(VisibleName, EveryShortByteStringRoundTripsAndShowsOnlyVisibleCharacters) {
    auto unseen = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            const platform::DecodedUtf8 d = platform::decodeUtf8(text, i);
            if (d.length == 0) return true;
            const char32_t c = d.code;
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
            i += d.length;
        }
        return false;
    };
    auto check = [&](const std::string& bytes) {
        const std::string shown = platform::visibleName(bytes);
        if (platform::nameFromVisible(shown) != bytes) ADD_FAILURE() << "no way back from " << shown;
        if (unseen(shown)) ADD_FAILURE() << "unseen character in " << shown;
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) check(std::string{char(a), char(b)});
    }
    const unsigned char edges[] = {0x00, 0x09, 0x0a, 0x5c, 0x78, 0x7f, 0x80, 0x9c, 0xa8, 0xbf,
                                   0xc0, 0xc2, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xff};
    for (unsigned char a : edges)
        for (unsigned char b : edges)
            for (unsigned char c : edges) check(std::string{char(a), char(b), char(c)});
}

// What a person types: escapes read as they are shown, any other character
// as itself; a backslash that starts no escape gives no name at all rather
// than a guess.
TEST(VisibleName, ATypedTextStandsForOneNameOrNone) {
    const struct {
        const char* what;
        std::string typed;
        std::optional<std::string> name;
    } cases[] = {
        {"plain", "new name.txt", "new name.txt"},
        {"short escapes", "a\\nb\\tc\\ad", "a\nb\tc\ad"},
        {"a backslash", "a\\\\b", "a\\b"},
        {"a backslash then n", "\\\\n", "\\n"},
        {"a backslash then a line feed", "\\\\\\n", "\\\n"},
        {"byte escapes in either case", "\\x41\\x4a\\xc2\\x9C", "AJ\xc2\x9c"},
        {"a byte that is no UTF-8", "caf\\xE9", "caf\xe9"},
        {"a control character typed as itself", "a\tb", "a\tb"},
        {"U+FFFD typed as itself", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"unknown escape", "a\\qb", std::nullopt},
        {"a backslash at the end", "name\\", std::nullopt},
        {"one digit", "\\x4", std::nullopt},
        {"one digit then more text", "\\x4g", std::nullopt},
        {"no digit", "\\xZZ", std::nullopt},
        {"upper-case X", "\\X41", std::nullopt},
        {"a backslash before a space", "a\\ b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::nameFromVisible(c.typed), c.name) << c.what;
}

}  // namespace
