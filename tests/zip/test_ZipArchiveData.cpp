// Shared state helpers and the pairing of AppleDouble companions.
#include "zip/ZipArchiveData.h"

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "zip/ZipArchive.h"
#include "zip/ZipDirectoryIndex.h"
#include "zip/ZipEntry.h"

using namespace ziptest;
using zip::ZipArchiveData;

// A fresh state starts with UTF-8 names, no entries, and the ditto, Unix-permission and host-byte
// settings all off or zero.
TEST(ZipArchiveData, NewStateAndHelpers) {
    ZipArchiveData d;
    EXPECT_EQ(d.archiveEncoding, zip::ZipTextEncoding::UTF8);
    EXPECT_EQ(d.EntryCount(), 0);
    EXPECT_FALSE(d.dittoFormat);
    EXPECT_FALSE(d.addUnixPerm);
    EXPECT_EQ(d.defaultOSMadeBy, 0);
    d.setArchiveEncoding(zip::ZipTextEncoding::DOSLatinUS);
    // Setting no encoding returns to UTF-8; it does not keep the DOS Latin US choice made just
    // before.
    d.setArchiveEncoding(std::nullopt);
    EXPECT_EQ(d.archiveEncoding, zip::ZipTextEncoding::UTF8);

    // cleanName turns both kinds of slash into hyphens, so the result can't act as a path. An
    // empty name stays empty.
    EXPECT_EQ(ZipArchiveData::cleanName("a/b\\c"), "a-b-c");
    EXPECT_EQ(ZipArchiveData::cleanName(""), "");
    // shiftRight16 shifts without sign: 0x81ED0000 gives 0x81ED, and -1 (all ones) gives 0xFFFF =
    // 65535 rather than -1.
    EXPECT_EQ(ZipArchiveData::shiftRight16(static_cast<std::int32_t>(0x81ED0000u)), 0x81ED);
    EXPECT_EQ(ZipArchiveData::shiftRight16(-1), 65535);
    // shiftLeft16 puts a 16-bit mode into the high half. 0x81ED comes out as 0x81ED0000, which is
    // negative as a signed 32-bit value because bit 31 is set.
    EXPECT_EQ(ZipArchiveData::shiftLeft16(0x41ED), 0x41ED0000);
    EXPECT_EQ(static_cast<std::uint32_t>(ZipArchiveData::shiftLeft16(0x81ED)), 0x81ED0000u);
    EXPECT_LT(ZipArchiveData::shiftLeft16(0x81ED), 0);
    // lastInStr gives the 1-based position of the last match. The last "/._" in "/a/._b/._c"
    // starts at index 6, so the result is 7; no match gives 0.
    EXPECT_EQ(ZipArchiveData::lastInStr("/a/._b/._c", "/._"), 7);
    EXPECT_EQ(ZipArchiveData::lastInStr("abc", "/._"), 0);
}

// Names are converted between UTF-8 and the archive's encoding. Under UTF-8, "Café" stays 5 bytes
// because é takes two. Under DOS Latin US, é becomes the single byte 0x82 and decodes back.
TEST(ZipArchiveData, NameEncodings) {
    ZipArchiveData d;
    const std::string cafe = "Caf\xC3\xA9";
    EXPECT_EQ(d.encodeForZip(cafe).size(), 5u);
    d.setArchiveEncoding(zip::ZipTextEncoding::DOSLatinUS);
    EXPECT_EQ(d.encodeForZip(cafe), "Caf\x82");
    EXPECT_EQ(d.decodeFromZip("Caf\x82"), cafe);
    // In code page 437 but not in Windows Latin 1: lost on the way, as before.
    EXPECT_EQ(d.encodeForZip("\xE2\x94\x80"), "?");
    d.setArchiveEncoding(zip::ZipTextEncoding::MacRoman);
    // Decoding follows the current encoding, so under MacRoman é is read from a different byte.
    EXPECT_EQ(d.decodeFromZip("Caf\x8E"), cafe);
    d.setArchiveEncoding(zip::ZipTextEncoding::UTF8);
    const std::string notUtf8 = "bad\xFF\xFEname";
    EXPECT_EQ(d.decodeFromZip(notUtf8), notUtf8);  // bytes of a name are kept
    EXPECT_EQ(d.encodeForZip(notUtf8), notUtf8);
}

// Flag bit 3 (0x0008) marks the record as fake, but the second argument matters too: the same
// record is fake at 0 and not at 8.
TEST(ZipArchiveData, FakeEntryTest) {
    ZipArchiveData d;
    std::string r(46, '\0');
    set16(r, 8, 0x0008);
    EXPECT_TRUE(d.isFakeEntry(r, 0));
    EXPECT_FALSE(d.isFakeEntry(r, 8));
    set16(r, 8, 0);
    EXPECT_FALSE(d.isFakeEntry(r, -1));  // no archive is read for it
}

// With members x, y, x, the third argument selects which "x" is found. 1 gives index 1, 2 gives
// index 3, and 4 finds none and gives 0, as an absent name does.
TEST(ZipArchiveData, LookupByStoredName) {
    ScratchFolder dir;
    Archive a;
    for (const char* n : {"x", "y", "x"}) a.members.push_back(mem(n, n));
    writeFile(dir / "x.zip", a.build());
    zip::ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    using zip::ZipDirectoryIndex;
    EXPECT_EQ(ZipDirectoryIndex::lookup(*archive.data(), "x", 1), 1);
    EXPECT_EQ(ZipDirectoryIndex::lookup(*archive.data(), "x", 2), 3);
    EXPECT_EQ(ZipDirectoryIndex::lookup(*archive.data(), "x", 4), 0);
    EXPECT_EQ(ZipDirectoryIndex::lookup(*archive.data(), "z", 1), 0);
}

namespace {

// Lists the stored path of each entry by its 1-based index. Companions folded into an owner are
// not entries and don't appear.
std::vector<std::string> entryNames(zip::ZipArchive& archive) {
    std::vector<std::string> out;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) out.push_back(archive.Entry(i)->RawPath());
    return out;
}

// unixOnly gives the member a central extra field holding just one Unix record, which a companion
// needs before it can pair.
struct Named {
    std::string name;
    bool unixOnly;
};

// Builds an archive of empty members, opens it and returns the entry names left. When given, ditto
// receives the archive's ditto-format flag, and pairs receives each owner path with its
// companion's path.
std::vector<std::string> pairedNames(const std::vector<Named>& members, bool* ditto = nullptr,
                                     std::vector<std::pair<std::string, std::string>>* pairs = nullptr) {
    ScratchFolder dir;
    Archive a;
    for (const auto& m : members) {
        a.members.push_back(mem(m.name, ""));
        if (m.unixOnly) a.members.back().centralExtra = unixExtra(1, 2);
    }
    writeFile(dir / "x.zip", a.build());
    zip::ZipArchive archive;
    EXPECT_TRUE(archive.Open(dir / "x.zip", false)) << archive.ErrorMessage();
    if (ditto) *ditto = archive.UsesAppleDittoFormat();
    if (pairs) {
        for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
            const auto& e = archive.Entry(i);
            if (e->companionEntry()) pairs->emplace_back(e->RawPath(), e->companionEntry()->RawPath());
        }
    }
    return entryNames(archive);
}

}  // namespace

// Both companion forms pair: "._a" beside its owner and "__MACOSX/._b" in the ditto folder. The
// "__MACOSX/" folder record itself is dropped.
TEST(ZipArchiveData, PairsCompanionsWithTheirOwners) {
    bool ditto = false;
    std::vector<std::pair<std::string, std::string>> pairs;
    EXPECT_EQ(pairedNames({{"a", false}, {"._a", true}, {"__MACOSX/", true}, {"__MACOSX/._b", true}, {"b", false}},
                          &ditto, &pairs),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(ditto);
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "._a"}, {"b", "__MACOSX/._b"}}));

    pairs.clear();
    // A folder owner takes a companion too: "._dir" matches "dir/" despite the trailing slash.
    EXPECT_EQ(pairedNames({{"dir/", false}, {"._dir", true}}, nullptr, &pairs), (std::vector<std::string>{"dir/"}));
    EXPECT_EQ(pairs.size(), 1u);
}

TEST(ZipArchiveData, LeavesNonCandidatesAlone) {
    struct Case {
        const char* label;
        std::vector<Named> members;
        std::vector<std::string> after;
        bool ditto;
    };
    // A companion pairs only with an owner of the matching name and only when its field is a lone
    // Unix record. Of two companions, the later pairs and the earlier stays an entry, and a chain
    // folds step by step into a. In these cases ditto is set exactly when some companion paired.
    const std::vector<Case> cases = {
        {"no owner", {{"._a", true}}, {"._a"}, false},
        {"not a lone Unix field", {{"a", false}, {"._a", false}}, {"a", "._a"}, false},
        {"two companions: the later pairs", {{"a", false}, {"._a", true}, {"__MACOSX/._a", true}}, {"a", "._a"}, true},
        {"folder records without Unix field",
         {{"__MACOSX/", false}, {"__MACOSX/sub/", false}},
         {"__MACOSX/", "__MACOSX/sub/"},
         false},
        {"no /._ in the name", {{"__MACOSX/notes.txt", true}}, {"__MACOSX/notes.txt"}, false},
        {"only folder records removed", {{"__MACOSX/", true}, {"x", false}}, {"x"}, false},
        {"nested companion chain", {{"a", false}, {"._a", true}, {"._._a", true}}, {"a"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // ditto starts opposite to the expected value, so the check proves it was written.
        bool ditto = !c.ditto;
        EXPECT_EQ(pairedNames(c.members, &ditto), c.after);
        EXPECT_EQ(ditto, c.ditto);
    }
}
