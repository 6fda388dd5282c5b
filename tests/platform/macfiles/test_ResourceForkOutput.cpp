/*
 * Tests writing a resource fork through ResourceForkOutput and reading it back through
 * ResourceForkInput, which keep the fork in the item's "._" companion. Writes stay hidden until
 * close, which writes the companion, removes it when the fork is empty, and keeps any Finder info
 * already in it. The write mark may move within the bytes written but not past them. A missing
 * owner gives fnfErr, and a plain item or a "._" file with no valid header reads as an empty fork.
 */
#include "platform/macfiles/ResourceForkOutput.h"

#include "platform/macfiles/AppleDouble.h"
#include "platform/macfiles/FileManagerCodes.h"
#include "platform/macfiles/FinderInfo.h"
#include "platform/macfiles/ResourceForkInput.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

namespace fm = platform::fm;

namespace {

// Opens the fork, reads its whole length from offset 0 and trims to the bytes moved. A failed open
// returns a marker string, so a mismatch shows the cause in its message.
std::string readFork(const std::string& owner) {
    platform::ResourceForkInput in;
    if (in.open(owner) != fm::noErr) return "<open failed>";
    std::string out(static_cast<std::size_t>(in.length()), '\0');
    std::size_t moved = 0;
    if (!out.empty()) in.read(0, out.data(), out.size(), moved);
    out.resize(moved);
    return out;
}

}  // namespace

TEST(ResourceForkOutput, ForkRoundTripsThroughTheCompanion) {
    mactest::ScratchDir dir;
    std::string f = dir.file("app");
    mactest::writeFile(f, "data fork");
    // Writing 200000 bytes in two halves checks that the second write continues where the first
    // ended.
    std::string fork = mactest::pattern(200000);
    platform::ResourceForkOutput out;
    ASSERT_EQ(out.open(f), fm::noErr);
    std::size_t moved = 0;
    ASSERT_EQ(out.write(fork.data(), 100000, moved), fm::noErr);
    ASSERT_EQ(out.write(fork.data() + 100000, 100000, moved), fm::noErr);
    // Nothing is visible until the fork is complete.
    EXPECT_FALSE(mactest::exists(dir.file("._app")));
    ASSERT_EQ(out.close(), fm::noErr);
    EXPECT_EQ(readFork(f), fork);
    EXPECT_EQ(mactest::readFile(f), "data fork");
}

TEST(ResourceForkOutput, AnEmptyForkLeavesNoCompanionAndEmptiesAnOldOne) {
    mactest::ScratchDir dir;
    std::string f = dir.file("doc");
    mactest::writeFile(f, "");
    platform::ResourceForkOutput out;
    ASSERT_EQ(out.open(f), fm::noErr);
    // Closing with nothing written creates no companion.
    ASSERT_EQ(out.close(), fm::noErr);
    EXPECT_FALSE(mactest::exists(dir.file("._doc")));

    std::size_t moved = 0;
    ASSERT_EQ(out.open(f), fm::noErr);
    out.write("old", 3, moved);
    ASSERT_EQ(out.close(), fm::noErr);
    ASSERT_TRUE(mactest::exists(dir.file("._doc")));
    // Reopening and closing without writing replaces the three-byte fork with an empty one, which
    // deletes the companion.
    ASSERT_EQ(out.open(f), fm::noErr);
    ASSERT_EQ(out.close(), fm::noErr);
    EXPECT_FALSE(mactest::exists(dir.file("._doc")));
}

TEST(ResourceForkOutput, FinderInfoInTheCompanionSurvivesAForkRewrite) {
    mactest::ScratchDir dir;
    std::string f = dir.file("doc");
    mactest::writeFile(f, "");
    // With attributes off, the Finder info lands in the companion, which the fork rewrite below
    // must keep.
    platform::setFinderInfoXattrsDisabledForTesting(true);
    platform::FinderInfoBytes fi{};
    fi[0] = 'T';
    ASSERT_TRUE(platform::writeFinderInfo(f, fi));
    platform::ResourceForkOutput out;
    std::size_t moved = 0;
    ASSERT_EQ(out.open(f), fm::noErr);
    out.write("RSRC", 4, moved);
    ASSERT_EQ(out.close(), fm::noErr);
    auto back = platform::readFinderInfo(f);
    platform::setFinderInfoXattrsDisabledForTesting(false);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], 'T');
    EXPECT_EQ(readFork(f), "RSRC");
}

TEST(ResourceForkOutput, MarkNeverPassesTheEnd) {
    mactest::ScratchDir dir;
    std::string f = dir.file("doc");
    mactest::writeFile(f, "");
    platform::ResourceForkOutput out;
    std::size_t moved = 0;
    ASSERT_EQ(out.open(f), fm::noErr);
    out.write("abcdef", 6, moved);
    // After six bytes the end is at 6: 7 is past it (eofErr) and -1 is before the start (posErr).
    // Writing at 2 overwrites "cd" in place.
    EXPECT_EQ(out.setPosition(7), fm::eofErr);
    EXPECT_EQ(out.setPosition(-1), fm::posErr);
    ASSERT_EQ(out.setPosition(2), fm::noErr);
    out.write("XY", 2, moved);
    ASSERT_EQ(out.close(), fm::noErr);
    EXPECT_EQ(readFork(f), "abXYef");
}

TEST(ResourceForkOutput, MissingOwnerIsFileNotFound) {
    mactest::ScratchDir dir;
    platform::ResourceForkOutput out;
    EXPECT_EQ(out.open(dir.file("absent")), fm::fnfErr);
    platform::ResourceForkInput in;
    EXPECT_EQ(in.open(dir.file("absent")), fm::fnfErr);
}

TEST(ResourceForkInput, AnItemWithoutCompanionHasAnEmptyFork) {
    mactest::ScratchDir dir;
    std::string f = dir.file("plain");
    mactest::writeFile(f, "x");
    platform::ResourceForkInput in;
    ASSERT_EQ(in.open(f), fm::noErr);
    EXPECT_EQ(in.length(), 0);
    // A "._" file that is no companion is not a fork either.
    mactest::writeFile(dir.file("._plain"), std::string(100, 'z'));
    ASSERT_EQ(in.open(f), fm::noErr);
    EXPECT_EQ(in.length(), 0);
}
