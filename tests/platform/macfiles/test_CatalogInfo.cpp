/*
 * Tests the Unix mode and Finder info calls that return File Manager result codes. Setting a mode
 * strips the set-user-ID and set-group-ID bits but keeps the sticky bit, and a link is never
 * followed. updateUnixPermissions applies a mask and then adds bits, and a missing item reports
 * fnfErr. Each test works in its own scratch folder.
 */
#include "platform/macfiles/CatalogInfo.h"

#include "platform/macfiles/FileManagerCodes.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

TEST(CatalogInfo, UnixModeDropsSetIdBits) {
    mactest::ScratchDir dir;
    std::string f = dir.file("tool");
    mactest::writeFile(f, "x");
    struct Case {
        std::int32_t in;
        std::int32_t expected;
    };
    // For example, 04755 loses 04000 and reads back 0755, 06711 loses both set-id bits, and 01777
    // keeps its sticky bit 01000.
    const Case cases[] = {{04755, 0755}, {02755, 0755}, {06711, 0711}, {01777, 01777}, {0600, 0600}};
    for (const auto& c : cases) {
        // The lambda lets a failing ASSERT end only this case, since a fatal assertion returns
        // from the function it is in.
        [&] {
            SCOPED_TRACE(testing::Message() << std::oct << c.in);
            ASSERT_EQ(platform::setUnixMode(f, c.in), platform::fm::noErr);
            std::int32_t mode = 0;
            ASSERT_EQ(platform::getUnixMode(f, mode), platform::fm::noErr);
            EXPECT_EQ(mode & 07777, c.expected) << std::oct << c.in;
            EXPECT_EQ(mode & S_IFMT, S_IFREG);
        }();
    }
}

TEST(CatalogInfo, UnixModeNeverFollowsALink) {
    mactest::ScratchDir dir;
    std::string target = dir.file("target");
    mactest::writeFile(target, "x");
    ::chmod(target.c_str(), 0600);
    std::string link = dir.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // setUnixMode on a link must fail, and the target still at 0600 shows the call did not reach
    // through the link.
    EXPECT_NE(platform::setUnixMode(link, 0777), platform::fm::noErr);
    struct stat st;
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(CatalogInfo, UpdateAppliesMaskThenBits) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "x");
    ASSERT_EQ(platform::setUnixMode(f, 0644), platform::fm::noErr);
    // Worked: 0644 & ~0777 is 0, and adding 0750 gives 0750.
    ASSERT_EQ(platform::updateUnixPermissions(f, ~0777, 0750), platform::fm::noErr);
    std::int32_t mode = 0;
    platform::getUnixMode(f, mode);
    EXPECT_EQ(mode & 07777, 0750);
    EXPECT_EQ(platform::updateUnixPermissions(dir.file("absent"), 0, 0), platform::fm::fnfErr);
    EXPECT_EQ(platform::getUnixMode(dir.file("absent"), mode), platform::fm::fnfErr);
    // A failed read still writes 0 into mode, which held 0750 just before.
    EXPECT_EQ(mode, 0);
}

TEST(CatalogInfo, ItemWithoutFinderInfoReadsAsZeros) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "x");
    platform::FinderInfoBytes fi;
    // Filling with 0xAA first shows the call overwrote every byte with zero rather than leaving
    // the buffer alone.
    fi.fill(0xAA);
    ASSERT_EQ(platform::getCatalogFinderInfo(f, fi), platform::fm::noErr);
    EXPECT_EQ(fi, platform::FinderInfoBytes{});
    EXPECT_EQ(platform::getCatalogFinderInfo(dir.file("absent"), fi), platform::fm::fnfErr);
}
