/*
 * Exercises MacFileInformation in both directions. unzipMbHdr turns a MacBinary block, or the
 * first 82 bytes of an AppleDouble companion, into a MacBinary header plus the offset where the
 * resource fork starts. ApplyMacBinaryInformation, adjustMacFilename and applyWithoutHeader put
 * type, creator, flags, dates and names onto extracted items. Companions and UX extra fields are
 * built byte by byte, and the time zone is pinned with ZoneGuard where dates depend on the local
 * offset.
 */
#include "zip/MacFileInformation.h"

#include "platform/macfiles/FinderInfo.h"
#include "zip/ZipExtraField.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

#include "support/ZoneGuard.h"

#include <fcntl.h>
#include <cstdlib>
#include <ctime>

using zip::MacBinaryBlock;
using zip::MacBinaryHeader;
using zip::MacFileInformation;

namespace {

// Appends v big-endian, high byte first.
void be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The first 82 bytes of a companion: two entries, Finder information at fiOffset.
std::string appleDouble(std::uint32_t fiOffset = 50, std::uint32_t fiLength = 32, std::uint32_t count = 2,
                        std::uint32_t firstId = 9, std::uint32_t secondId = 2, std::uint32_t version = 0x00020000) {
    // Layout: 4-byte magic, version, 16 filler bytes, a big-endian 2-byte entry count, then
    // 12-byte entries of id, offset and length, firstId at fiOffset and secondId at 82 with length
    // 300; 26 + 2 × 12 = 50, so by default the Finder information fills bytes 50 to 81.
    std::string s;
    be32(s, 0x00051607);
    be32(s, version);
    s.append(16, '\0');
    s.push_back(0);
    s.push_back(static_cast<char>(count));
    be32(s, firstId);
    be32(s, fiOffset);
    be32(s, fiLength);
    be32(s, secondId);
    be32(s, 82);
    be32(s, 300);
    s.resize(82, '\0');
    // The Finder bytes are 26 long, so 56 is the highest offset whose bytes still end within the
    // 82; later offsets leave them out.
    if (fiOffset <= 56) {
        std::string fi = "TEXTttxt";
        fi += "\x41\x22";  // Finder flags
        fi += "\x01\x02\x03\x04\x05\x06";
        fi.append(8, '\0');
        fi += "\x81\x33";  // script code, extended flags
        s.replace(fiOffset, fi.size(), fi);
    }
    return s;
}

// Tag, a little-endian size of 8, then the access and modification times as little-endian 32-bit
// values.
std::string uxField(std::int32_t acc, std::int32_t mod) {
    std::string s = "UX";
    s += std::string("\x08\x00", 2);
    for (std::int32_t v : {acc, mod})
        for (int i = 0; i < 4; ++i) s.push_back(char((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return s;
}

std::int64_t mtimeOf(const std::string& path) {
    struct stat st;
    ::lstat(path.c_str(), &st);
    return st.st_mtime;
}

}  // namespace

TEST(MacFileInformation, MacBinaryCandidate) {
    MacBinaryBlock h = MacBinaryHeader::make(10, 300, "File", "TEXT", "ttxt", std::nullopt, std::nullopt, "");
    std::string bytes(reinterpret_cast<const char*>(h.data()), h.size());
    std::optional<MacBinaryBlock> out;
    std::int64_t offset = -1;
    std::string err;
    EXPECT_TRUE(MacFileInformation::unzipMbHdr(false, bytes, out, offset, false, nullptr, err));
    ASSERT_TRUE(out.has_value());
    // The 128-byte header plus 10 data bytes rounded up to 128 gives 256.
    EXPECT_EQ(offset, 256);

    // Not a header: both arguments are left alone, and it is no failure.
    std::optional<MacBinaryBlock> none;
    std::int64_t untouched = -1;
    EXPECT_TRUE(MacFileInformation::unzipMbHdr(false, std::string(128, 'x'), none, untouched, true, nullptr, err));
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(untouched, -1);
    EXPECT_EQ(err, "");
}

TEST(MacFileInformation, AppleDoubleHeadersRefused) {
    struct Case {
        const char* what;
        std::string data;
        bool ok;
    };
    const Case cases[] = {
        {"usual layout", appleDouble(), true},
        {"Finder information at 56", appleDouble(56), true},
        {"Finder information at 57", appleDouble(57), false},
        {"three entries", appleDouble(50, 32, 3), false},
        {"fork entry first", appleDouble(50, 32, 2, 2, 9), false},
        {"Finder information of 31 bytes", appleDouble(50, 31), false},
        {"version 1", appleDouble(50, 32, 2, 9, 2, 0x00010000), false},
        {"shorter than 82 bytes", appleDouble().substr(0, 81), false},
    };
    for (const auto& c : cases) {
        // Each case runs in a lambda so that a failing ASSERT_TRUE ends only that case and the
        // loop goes on.
        [&] {
            std::optional<MacBinaryBlock> out;
            std::int64_t offset = 0;
            std::string err;
            EXPECT_EQ(MacFileInformation::unzipMbHdr(true, c.data, out, offset, false, nullptr, err), c.ok) << c.what;
            ASSERT_TRUE(out.has_value()) << c.what;  // a zeroed block at once, even when refused
            EXPECT_EQ(err, c.ok ? "" : "Invalid or unsupported AppleDouble header") << c.what;
        }();
    }
}

TEST(MacFileInformation, AppleDoubleBecomesAHeader) {
    // POSIX zone signs are inverted, so IST-5:30 lies 5 hours 30 minutes east of UTC, which is 330
    // minutes.
    ZoneGuard zone("IST-5:30");
    ASSERT_EQ(MacFileInformation::UTCOffsetInMinutes(), 330);
    // Access time 5, modification time 0.
    zip::ZipExtraField times(nullptr, uxField(5, 0));
    std::optional<MacBinaryBlock> out;
    std::int64_t offset = 0;
    std::string err;
    ASSERT_TRUE(MacFileInformation::unzipMbHdr(true, appleDouble(), out, offset, false, &times, err));
    const MacBinaryBlock& h = *out;
    // The fork entry's offset in the companion.
    EXPECT_EQ(offset, 82);
    EXPECT_EQ(MacBinaryHeader::get32(h, 87), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[65]), 8), "TEXTttxt");
    // Finder information byte 8 (0x41) lands at 73, byte 9 (0x22) at 101, byte 10 at 75, byte 24
    // at 106 and byte 25 at 107, while 74 stays 0.
    EXPECT_EQ(h[73], 0x41);
    EXPECT_EQ(h[74], 0);
    EXPECT_EQ(h[101], 0x22);
    EXPECT_EQ(h[75], 1);
    EXPECT_EQ(h[106], 0x81);
    EXPECT_EQ(h[107], 0x33);
    // A companion carries no name, so the name length is 0.
    EXPECT_EQ(h[1], 0);
    // Both dates come from modification time 0 over the same base plus 19800 seconds, the
    // 330-minute offset times 60.
    EXPECT_EQ(MacBinaryHeader::get32(h, 91), 2082844800u + 19800u);
    EXPECT_EQ(MacBinaryHeader::get32(h, 95), 2082844800u + 19800u);

    // With access time 0 the date at 91 stays 0, even though the modification time is 1000.
    zip::ZipExtraField noAccess(nullptr, uxField(0, 1000));
    ASSERT_TRUE(MacFileInformation::unzipMbHdr(true, appleDouble(), out, offset, false, &noAccess, err));
    EXPECT_EQ(MacBinaryHeader::get32(*out, 91), 0u);
}

class ApplyInformation : public ::testing::Test {
protected:
    // Where the scratch folder's file system lacks user extended attributes, Finder information is
    // handled without them; TearDown turns them back on for later tests.
    void SetUp() override { platform::setFinderInfoXattrsDisabledForTesting(!mactest::supportsUserXattrs(dir.path())); }
    void TearDown() override { platform::setFinderInfoXattrsDisabledForTesting(false); }
    mactest::ScratchDir dir;
};

TEST_F(ApplyInformation, FileGetsTypeCreatorFlagsAndDate) {
    ZoneGuard zone("UTC0");
    std::string f = dir.file("doc");
    mactest::writeFile(f, "x");
    MacBinaryBlock h =
        MacBinaryHeader::make(1, 0, "doc", "TEXT", "ttxt", std::nullopt, double(3061152000u), "");  // 2001-01-01 UTC
    // 0xFF comes back as 0xEE, so bits 0x11 are not carried onto the item.
    h[73] = 0xFF;
    h[101] = 0x05;
    h[107] = 0x44;
    // The name already matches, so the same path comes back.
    EXPECT_EQ(MacFileInformation::ApplyMacBinaryInformation(f, &h, "doc", false), f);
    auto fi = platform::readFinderInfo(f);
    ASSERT_TRUE(fi.has_value());
    EXPECT_EQ(platform::finderInfoType(*fi), "TEXT");
    EXPECT_EQ(platform::finderInfoCreator(*fi), "ttxt");
    EXPECT_EQ((*fi)[8], 0xEE);
    EXPECT_EQ((*fi)[9], 0x05);
    EXPECT_EQ((*fi)[25], 0x44);
    EXPECT_EQ(mtimeOf(f), 978307200);
}

TEST_F(ApplyInformation, AZeroDateKeepsTheItemsDate) {
    std::string f = dir.file("doc");
    mactest::writeFile(f, "x");
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    struct timespec t[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
    ::utimensat(AT_FDCWD, f.c_str(), t, 0);
    // An all-zero header carries date 0, which leaves the modification time as it was.
    MacBinaryBlock h{};
    MacFileInformation::ApplyMacBinaryInformation(f, &h, "doc", false);
    EXPECT_EQ(mtimeOf(f), 1234567890);
}

TEST_F(ApplyInformation, FolderGetsFlagsButNoTypeOrLock) {
    std::string d = dir.file("folder");
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    MacBinaryBlock h = MacBinaryHeader::make(0, 0, "folder", "TEXT", "ttxt", std::nullopt, std::nullopt, "");
    h[73] = 0x40;
    h[81] = 1;
    MacFileInformation::ApplyMacBinaryInformation(d, &h, "folder", true);
    auto fi = platform::readFinderInfo(d);
    ASSERT_TRUE(fi.has_value());
    // make() was given TEXT, yet no type reaches the folder, while the flag 0x40 does.
    EXPECT_EQ((*fi)[0], 0);
    EXPECT_EQ((*fi)[8], 0x40);
}

TEST_F(ApplyInformation, MacintoshNameReplacesOnlyWhatExtractionHadToChange) {
    struct Case {
        const char* macName;
        const char* extracted;
        const char* expected;
    };
    const Case cases[] = {
        {"a\\b", "a-b", "a\\b"},  // "\" was written as "-": the Macintosh name comes back
        {"a/b", "a-b", "a-b"},    // "/" cannot be in a Linux name
        {"a\\c", "a-b", "a-b"},   // differs in another letter
        {"A\\b", "a-b", "a-b"},   // letter case counts
        {"a-b", "a-b", "a-b"},    // the same name
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so a rename in one case cannot collide with the next.
        mactest::ScratchDir d;
        std::string f = d.file(c.extracted);
        mactest::writeFile(f, "x");
        std::string after = MacFileInformation::adjustMacFilename(c.macName, 0, f, c.extracted);
        EXPECT_EQ(after, d.file(c.expected)) << c.macName;
        EXPECT_TRUE(mactest::exists(d.file(c.expected))) << c.macName;
    }
    // Never over an existing item.
    mactest::ScratchDir d;
    mactest::writeFile(d.file("a-b"), "mine");
    mactest::writeFile(d.file("a\\b"), "theirs");
    // The Macintosh name exists already, so the extracted path is kept and the other item's
    // content is untouched.
    EXPECT_EQ(MacFileInformation::adjustMacFilename("a\\b", 0, d.file("a-b"), "a-b"), d.file("a-b"));
    EXPECT_EQ(mactest::readFile(d.file("a\\b")), "theirs");
}

TEST_F(ApplyInformation, WithoutHeaderTheExtraFieldThenTheNameMapDecide) {
    std::string f = dir.file("notes.txt");
    mactest::writeFile(f, "x");
    zip::ZipExtraField mac(nullptr, zip::ZipExtraField::makeMacRecord("ABCD", "EFGH", ""));
    // The extra field's type ABCD is used.
    MacFileInformation::applyWithoutHeader(f, &mac, "notes.txt");
    EXPECT_EQ(platform::finderInfoType(*platform::readFinderInfo(f)), "ABCD");

    std::string g = dir.file("other.txt");
    mactest::writeFile(g, "x");
    // With no extra field, the .txt name gives TEXT and ttxt.
    MacFileInformation::applyWithoutHeader(g, nullptr, "other.txt");
    auto fi = platform::readFinderInfo(g);
    ASSERT_TRUE(fi.has_value());
    EXPECT_EQ(platform::finderInfoType(*fi), "TEXT");
    EXPECT_EQ(platform::finderInfoCreator(*fi), "ttxt");
}

TEST_F(ApplyInformation, MissingItemOrHeaderDoesNothing) {
    MacBinaryBlock h{};
    // A missing item comes back unchanged; a null header writes no Finder information.
    EXPECT_EQ(MacFileInformation::ApplyMacBinaryInformation(dir.file("absent"), &h, "absent", false),
              dir.file("absent"));
    std::string f = dir.file("f");
    mactest::writeFile(f, "x");
    EXPECT_EQ(MacFileInformation::ApplyMacBinaryInformation(f, nullptr, "f", false), f);
    EXPECT_FALSE(platform::readFinderInfo(f).has_value());
}
