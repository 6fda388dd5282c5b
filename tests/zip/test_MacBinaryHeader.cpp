/*
 * Checks how MacBinaryHeader grades a 128-byte block with level(), where the resource fork starts,
 * what make() writes into each field, how 32-bit dates convert to and from double, and which
 * Finder information make() copies from an item on disk. Most cases build a block with make(),
 * change one or two bytes, then recompute the CRC so that only the changed rule decides the level.
 */
#include "zip/MacBinaryHeader.h"

#include "platform/macfiles/FinderInfo.h"
#include "platform/system/RuntimeExceptions.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

using zip::MacBinaryBlock;
using zip::MacBinaryHeader;

namespace {

// Data length 10, resource length 300, no dates and no source path; left unchanged, level() grades
// this block 3.
MacBinaryBlock made(const std::string& name = "File") {
    return MacBinaryHeader::make(10, 300, name, "TEXT", "ttxt", std::nullopt, std::nullopt, "");
}
// The CRC covers bytes 0 to 123 only, so a case that changes a byte there must refresh it or it
// would fail on the CRC instead of on its own rule; byte 127, changed in the word 126 case, lies
// outside it.
void recrc(MacBinaryBlock& h) {
    MacBinaryHeader::put16(h, MacBinaryHeader::kCRC, static_cast<std::uint16_t>(MacBinaryHeader::CRC(h.data(), 124)));
}

}  // namespace

// A bad CRC gives 0, or 1 when the second argument of level() is true; with byte 1 at 32 even that
// second argument gives 0.
TEST(MacBinaryHeader, Levels) {
    struct Case {
        const char* what;
        void (*change)(MacBinaryBlock&);
        bool mb1;
        int level;
    };
    const Case cases[] = {
        {"made here", [](MacBinaryBlock&) {}, false, 3},
        {"no signature",
         [](MacBinaryBlock& h) {
             MacBinaryHeader::put32(h, 102, 0);
             recrc(h);
         },
         false, 2},
        {"later version",
         [](MacBinaryBlock& h) {
             // make() stores 129 here, and 131 grades the block 4.
             h[123] = 131;
             recrc(h);
         },
         false, 4},
        {"bad CRC", [](MacBinaryBlock& h) { h[124] ^= 1; }, false, 0},
        {"bad CRC, MacBinary I on", [](MacBinaryBlock& h) { h[124] ^= 1; }, true, 1},
        {"bad CRC, MacBinary I on, name 32",
         [](MacBinaryBlock& h) {
             h[1] = 32;
             h[124] ^= 1;
         },
         true, 0},
        {"name length 0",
         [](MacBinaryBlock& h) {
             // Name lengths 0 and 64 are refused even with a good CRC; make() never stores more
             // than 63.
             h[1] = 0;
             recrc(h);
         },
         false, 0},
        {"name length 64",
         [](MacBinaryBlock& h) {
             h[1] = 64;
             recrc(h);
         },
         false, 0},
        {"byte 0",
         [](MacBinaryBlock& h) {
             h[0] = 1;
             recrc(h);
         },
         false, 0},
        {"byte 82",
         [](MacBinaryBlock& h) {
             h[82] = 1;
             recrc(h);
         },
         false, 0},
        {"word 126", [](MacBinaryBlock& h) { h[127] = 1; }, false, 0},
        {"data length bit 31",
         [](MacBinaryBlock& h) {
             // Byte 83 is the high byte of the big-endian data length, so 0x80 sets its bit 31.
             h[83] = 0x80;
             recrc(h);
         },
         false, 0},
        {"resource length bit 31",
         [](MacBinaryBlock& h) {
             h[87] = 0x80;
             recrc(h);
         },
         false, 0},
        {"byte 74 not examined",
         [](MacBinaryBlock& h) {
             h[74] = 9;
             recrc(h);
         },
         false, 3},
    };
    for (const auto& c : cases) {
        MacBinaryBlock h = made();
        c.change(h);
        EXPECT_EQ(MacBinaryHeader::level(h, c.mb1), c.level) << c.what;
    }
    MacBinaryBlock zeros{};
    EXPECT_EQ(MacBinaryHeader::level(zeros, true), 0);
}

TEST(MacBinaryHeader, ResourceForkOffsets) {
    struct Case {
        std::uint32_t data;
        std::uint32_t rsrc;
    };
    // After the 128-byte header the data is rounded up to 128: 129 bytes round to 256, and 128 +
    // 256 gives 384.
    for (const Case& c : {Case{0, 128}, Case{1, 256}, Case{128, 256}, Case{129, 384}})
        EXPECT_EQ(MacBinaryHeader::resourceForkOffset(c.data), c.rsrc) << c.data;
}

TEST(MacBinaryHeader, MadeHeaderFields) {
    MacBinaryBlock h =
        MacBinaryHeader::make(5, 7, std::string(70, 'n'), "APPL", "crea", 3000000000.0, std::nullopt, "");
    EXPECT_EQ(h[1], 63);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&h[65]), 8), "APPLcrea");
    EXPECT_EQ(MacBinaryHeader::get32(h, 83), 5u);
    EXPECT_EQ(MacBinaryHeader::get32(h, 87), 7u);
    EXPECT_EQ(MacBinaryHeader::get32(h, 91), 3000000000u);  // 2^31 or more: stored unsigned
    // Read as int32, 3000000000 is negative, yet uLongToDouble gives back the unsigned value.
    EXPECT_EQ(MacBinaryHeader::uLongToDouble(static_cast<std::int32_t>(MacBinaryHeader::get32(h, 91))), 3000000000.0);
    EXPECT_EQ(MacBinaryHeader::get32(h, 95), 0u);  // no date
    for (std::size_t b : {73, 81, 101, 106, 107}) EXPECT_EQ(h[b], 0) << b;
    EXPECT_EQ(h[122], 130);
    EXPECT_EQ(h[123], 129);
    EXPECT_EQ(MacBinaryHeader::level(h, false), 3);
    EXPECT_THROW(MacBinaryHeader::make(0, 0, "", "TEXT", "ttxt", std::nullopt, std::nullopt, ""),
                 platform::RuntimeException);
}

TEST(MacBinaryHeader, DateFieldsRoundTripOverTheWholeRange) {
    // 2147483647 and 2147483648 straddle the signed 32-bit limit; 4294967295 is the largest
    // unsigned value.
    for (double s : {0.0, 1.0, 2147483647.0, 2147483648.0, 4294967295.0})
        EXPECT_EQ(MacBinaryHeader::uLongToDouble(MacBinaryHeader::dblToLong(s)), s);
}

TEST(MacBinaryHeader, ItemFinderInfoOnlyForItsOwnName) {
    mactest::ScratchDir dir;
    std::string f = dir.file("doc");
    mactest::writeFile(f, "x");
    platform::setFinderInfoXattrsDisabledForTesting(true);
    platform::FinderInfoBytes fi{};
    fi[8] = 0xFF;
    fi[9] = 0x12;
    fi[24] = 0x81;
    ASSERT_TRUE(platform::writeFinderInfo(f, fi));
    MacBinaryBlock own = MacBinaryHeader::make(1, 0, "doc", "TEXT", "ttxt", std::nullopt, std::nullopt, f);
    MacBinaryBlock other = MacBinaryHeader::make(1, 0, "renamed", "TEXT", "ttxt", std::nullopt, std::nullopt, f);
    platform::setFinderInfoXattrsDisabledForTesting(false);
    EXPECT_EQ(own[106], 0x81);
    // Byte 8 of the Finder information reaches byte 73 with its lowest bit cleared (0xFF becomes
    // 0xFE), byte 9 reaches 101 and byte 24 reaches 106.
    EXPECT_EQ(own[73], 0xFE);
    EXPECT_EQ(own[101], 0x12);
    // The name given to make() differs from the item's, so byte 106 stays zero.
    EXPECT_EQ(other[106], 0);
    EXPECT_EQ(MacBinaryHeader::level(own, false), 3);

    // Without Finder information an invisible item says so in its flags.
    std::string hidden = dir.file(".hidden-doc");
    mactest::writeFile(hidden, "x");
    MacBinaryBlock h = MacBinaryHeader::make(1, 0, ".hidden-doc", "", "", std::nullopt, std::nullopt, hidden);
    // A name starting with a dot, with no type, creator or Finder information, gives 0x40 at byte
    // 73.
    EXPECT_EQ(h[73], 0x40);
}
