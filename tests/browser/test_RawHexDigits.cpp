#include "browser/RawHexDigits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using browser::RawHexWay;

namespace {

std::string expected(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// Every byte value, in lengths that end inside and on each way's step (16
// and 32 bytes), starting at every alignment, so the wide loops and the
// tails they hand on are all checked against one plain reading of the rule.
TEST(RawHexDigits, EveryWayWritesTwoUpperCaseDigitsPerByte) {
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int v = 0; v < 256; ++v) all += char((v * 7 + round) & 0xFF);
    const struct {
        RawHexWay way;
        const char* name;
    } ways[] = {{RawHexWay::Portable, "portable"}, {RawHexWay::Sse2, "SSE2"}, {RawHexWay::Avx2, "AVX2"}};
    for (const auto& w : ways) {
        if (!browser::rawHexWayAvailable(w.way)) continue;
        for (std::size_t start : {0u, 1u, 7u, 31u}) {
            for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 700u}) {
                const std::string bytes = all.substr(start, size);
                std::string out(2 * size + 8, '#');
                browser::writeRawHex(reinterpret_cast<const unsigned char*>(bytes.data()), size, out.data(), w.way);
                EXPECT_EQ(out.substr(0, 2 * size), expected(bytes)) << w.name << ", " << size << " bytes";
                EXPECT_EQ(out.substr(2 * size), "########") << w.name << " writes past its text";
            }
        }
    }
    // Whatever way is picked here gives the same.
    std::string out(2 * all.size(), '#');
    browser::writeRawHex(reinterpret_cast<const unsigned char*>(all.data()), all.size(), out.data());
    EXPECT_EQ(out, expected(all));
}

}  // namespace
