// Hexadecimal digits read in either case and written in lower case.
#include "platform/system/HexDigits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::HexDigits;

// Each digit's bounds are tested along with the ASCII characters just outside them ('/', ':', '@',
// '`', 'g', 'G'), a fullwidth digit and a value with its high bits set.
TEST(HexDigits, ReadsEitherCaseAndNothingElse) {
    const struct {
        char32_t c;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},       {'g', -1},
                 {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {U'\uFF10', -1}, {0xFFFFFF80u, -1}};
    for (const auto& c : cases) EXPECT_EQ(HexDigits::valueOf(c.c), c.value) << std::hex << std::uint32_t(c.c);
}

TEST(HexDigits, WritesTwoLowerCaseDigitsPerByte) {
    std::string out;
    // Each byte gives exactly two digits, so 0x00 and 0x0F keep their leading zero.
    for (unsigned char b : {0x00, 0x0F, 0xA0, 0xFF}) HexDigits::appendByte(out, b);
    EXPECT_EQ(out, "000fa0ff");
}

}  // namespace
