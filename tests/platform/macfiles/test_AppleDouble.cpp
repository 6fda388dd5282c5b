/*
 * Tests AppleDouble, which reads and rewrites the "._" companion file that holds an item's Finder
 * info, resource fork and other entries beside it. A local helper builds a big-endian header:
 * magic, version, sixteen filler bytes, a two-byte entry count and twelve-byte (id, offset,
 * length) records. The cases check the companion path rule, and that parse refuses any header
 * whose table or entries reach outside the given file size. They also check that rewriteCompanion
 * keeps unknown entries and puts Finder info first. Removing the last entry deletes the companion,
 * and a "._" file that is no companion stays untouched.
 */
#include "platform/macfiles/AppleDouble.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

using platform::AppleDouble;
using platform::AppleDoubleSource;

namespace {

// Appends v most significant byte first, the order header() uses for every number it writes.
void be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A companion header with the given (id, offset, length) entries.
std::string header(std::initializer_list<std::array<std::uint32_t, 3>> entries,
                   std::uint32_t magic = AppleDouble::kMagic, std::uint32_t version = AppleDouble::kVersion2) {
    std::string s;
    be32(s, magic);
    be32(s, version);
    s.append(16, '\0');
    // The count sits at offsets 24 and 25, after 4 + 4 + 16 bytes. Records start at 26, so n
    // entries make a 26 + 12n byte header; that is why the "no entries" case fits a 26-byte file.
    s.push_back(static_cast<char>(entries.size() >> 8));
    s.push_back(static_cast<char>(entries.size()));
    for (const auto& e : entries) {
        be32(s, e[0]);
        be32(s, e[1]);
        be32(s, e[2]);
    }
    return s;
}

}  // namespace

TEST(AppleDouble, CompanionPathIsDotUnderscoreBesideTheItem) {
    EXPECT_EQ(AppleDouble::companionPath("/a/b/file.txt"), "/a/b/._file.txt");
    // A trailing slash is dropped before "._" is prefixed to the last part; the root has no
    // companion, which shows as an empty path.
    EXPECT_EQ(AppleDouble::companionPath("/a/dir/"), "/a/._dir");
    EXPECT_EQ(AppleDouble::companionPath("/"), "");
}

TEST(AppleDouble, ParseRefusesWhatDoesNotLieWithinTheFile) {
    struct Case {
        const char* what;
        std::string head;
        std::uint64_t fileSize;
        bool ok;
    };
    // Worked usual layout: two entries make a 26 + 24 = 50 byte header, Finder info fills 50..82
    // and the fork 82..92, exactly the 92-byte file. One more fork byte would end at 93 and is
    // refused. Offsets near 2^32 must be refused too, even when their 32-bit sum wraps below the
    // size.
    const Case cases[] = {
        {"usual layout", header({{9, 50, 32}, {2, 82, 10}}), 92, true},
        {"fork runs past the end", header({{9, 50, 32}, {2, 82, 11}}), 92, false},
        {"offset past the end", header({{2, 0xFFFFFFF0u, 0x20}}), 92, false},
        {"offset + length wraps in 32 bits", header({{2, 0x10, 0xFFFFFFF8u}}), 92, false},
        {"wrong magic", header({{9, 50, 32}}, 0x00051600), 82, false},
        {"version 1", header({{9, 50, 32}}, AppleDouble::kMagic, 0x00010000), 82, false},
        {"table cut short", header({{9, 50, 32}, {2, 82, 0}}).substr(0, 40), 92, false},
        {"too many entries",
         [] {
             // Claims 0x7FFF entries while no record follows the count, in a file said to be 1
             // MiB; parse must still refuse it.
             std::string h = header({});
             h[24] = 0x7F;
             h[25] = char(0xFF);
             return h;
         }(),
         1 << 20, false},
        {"no entries", header({}), 26, true},
    };
    for (const auto& c : cases) {
        auto parsed = AppleDouble::parse(c.head, c.fileSize);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.what;
    }
}

TEST(AppleDouble, RewriteKeepsOtherEntriesAndPutsFinderInfoFirst) {
    mactest::ScratchDir dir;
    std::string owner = dir.file("doc");
    mactest::writeFile(owner, "data");
    // A companion as another system wrote it: an unknown entry 4, then the fork.
    std::string comp = header({{4, 50, 5}, {2, 55, 3}}) + "hello" + "RSC";
    mactest::writeFile(dir.file("._doc"), comp);

    AppleDoubleSource fi;
    fi.id = AppleDouble::kFinderInfo;
    fi.bytes = std::string(32, 'F');
    // The second argument gives entries to write and the third gives ids to remove; 0 means
    // success.
    ASSERT_EQ(AppleDouble::rewriteCompanion(owner, {fi}, {}), 0);

    AppleDouble ad;
    ASSERT_EQ(ad.open(dir.file("._doc")), 0);
    ASSERT_EQ(ad.entries().size(), 3u);
    EXPECT_EQ(ad.entries()[0].id, AppleDouble::kFinderInfo);
    EXPECT_EQ(ad.entries()[1].id, AppleDouble::kResourceFork);
    // Reads one entry's bytes by id, giving an empty string when no entry has that id.
    auto readEntry = [&](std::uint32_t id) {
        const auto* e = ad.find(id);
        std::string s(e ? e->length : 0, '\0');
        if (e) ad.readAt(e->offset, s.data(), s.size());
        return s;
    };
    EXPECT_EQ(readEntry(4), "hello");
    EXPECT_EQ(readEntry(2), "RSC");
    EXPECT_EQ(readEntry(9), std::string(32, 'F'));
}

TEST(AppleDouble, RemovingTheLastEntryDeletesTheCompanion) {
    mactest::ScratchDir dir;
    std::string owner = dir.file("doc");
    mactest::writeFile(owner, "");
    mactest::writeFile(dir.file("._doc"), header({{2, 38, 3}}) + "RSC");
    ASSERT_EQ(AppleDouble::rewriteCompanion(owner, {}, {AppleDouble::kResourceFork}), 0);
    // With its only entry removed, the companion is deleted rather than left as a bare header.
    EXPECT_FALSE(mactest::exists(dir.file("._doc")));
}

TEST(AppleDouble, AForeignDotUnderscoreFileIsNeverReplaced) {
    mactest::ScratchDir dir;
    std::string owner = dir.file("notes");
    mactest::writeFile(owner, "");
    mactest::writeFile(dir.file("._notes"), "my own file, not a companion");
    AppleDoubleSource fi;
    fi.id = AppleDouble::kFinderInfo;
    fi.bytes = std::string(32, '\0');
    // The existing "._notes" has no valid header, so the rewrite returns nonzero and the file's
    // bytes stay as they were.
    EXPECT_NE(AppleDouble::rewriteCompanion(owner, {fi}, {}), 0);
    EXPECT_EQ(mactest::readFile(dir.file("._notes")), "my own file, not a companion");
}
