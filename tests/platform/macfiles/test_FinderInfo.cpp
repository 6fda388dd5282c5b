/*
 * Tests reading and writing an item's Finder info in two stores: an extended attribute, and a "._"
 * companion used when attributes are switched off for testing. The parameterized fixture runs each
 * test once per store. Its TearDown switches attributes back on, so later tests see the default.
 * Writing through the companion must keep a resource fork already there, and a missing item gets
 * neither info nor a companion.
 */
#include "platform/macfiles/FinderInfo.h"

#include "platform/macfiles/AppleDouble.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

namespace {

// Bytes 0..3 hold the type and 4..7 the creator, read back below as "TEXT" and "ttxt". Bytes 8 and
// 24 are set so that more than the codes must survive the round trip.
platform::FinderInfoBytes sample() {
    platform::FinderInfoBytes fi{};
    const char* tc = "TEXTttxt";
    for (int i = 0; i < 8; ++i) fi[i] = static_cast<std::uint8_t>(tc[i]);
    fi[8] = 0x40;
    fi[24] = 0x81;
    return fi;
}

// Runs each test twice: with the extended attribute and with the companion
// that stands in where the file system refuses attributes.
class FinderInfoStore : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        forceCompanion_ = GetParam();
        // The skip applies only to the attribute run; the companion run needs no attribute
        // support.
        if (!forceCompanion_ && !mactest::supportsUserXattrs(dir_.path()))
            GTEST_SKIP() << "this file system takes no user extended attributes";
        // The switch outlives the test, so TearDown turns it back off.
        platform::setFinderInfoXattrsDisabledForTesting(forceCompanion_);
    }
    void TearDown() override { platform::setFinderInfoXattrsDisabledForTesting(false); }
    bool forceCompanion_ = false;
    mactest::ScratchDir dir_;
};

}  // namespace

TEST_P(FinderInfoStore, WrittenInfoReadsBack) {
    std::string f = dir_.file("a file");
    mactest::writeFile(f, "x");
    EXPECT_FALSE(platform::readFinderInfo(f).has_value());
    ASSERT_TRUE(platform::writeFinderInfo(f, sample()));
    auto back = platform::readFinderInfo(f);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample());
    EXPECT_EQ(platform::finderInfoType(*back), "TEXT");
    EXPECT_EQ(platform::finderInfoCreator(*back), "ttxt");
    // The companion appears only in the run where attributes were switched off.
    EXPECT_EQ(mactest::exists(dir_.file("._a file")), forceCompanion_);
}

TEST(FinderInfoCompanion, FallbackKeepsTheResourceFork) {
    mactest::ScratchDir dir_;
    platform::setFinderInfoXattrsDisabledForTesting(true);
    std::string f = dir_.file("doc");
    mactest::writeFile(f, "x");
    platform::AppleDoubleSource fork;
    fork.id = platform::AppleDouble::kResourceFork;
    fork.bytes = "resource bytes";
    ASSERT_EQ(platform::AppleDouble::rewriteCompanion(f, {fork}, {}), 0);
    bool written = platform::writeFinderInfo(f, sample());
    // The switch is reset before the asserts, because a failing ASSERT would return early and skip
    // the reset.
    platform::setFinderInfoXattrsDisabledForTesting(false);
    ASSERT_TRUE(written);
    platform::AppleDouble ad;
    ASSERT_EQ(ad.open(dir_.file("._doc")), 0);
    const auto* e = ad.find(platform::AppleDouble::kResourceFork);
    ASSERT_NE(e, nullptr);
    std::string bytes(e->length, '\0');
    ad.readAt(e->offset, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, "resource bytes");
}

TEST_P(FinderInfoStore, MissingItemHasNoneAndTakesNone) {
    std::string f = dir_.file("absent");
    EXPECT_FALSE(platform::readFinderInfo(f).has_value());
    EXPECT_FALSE(platform::writeFinderInfo(f, sample()));
    EXPECT_FALSE(mactest::exists(dir_.file("._absent")));
}

INSTANTIATE_TEST_SUITE_P(Stores, FinderInfoStore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Companion" : "Xattr"; });
