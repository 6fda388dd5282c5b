// The entry record: name splitting, the AppleDouble name mark, dates and the
// accessors over the 46-byte record.
#include "zip/ZipEntry.h"

#include <gtest/gtest.h>

#include "support/ZoneGuard.h"

#include <cstdlib>
#include <ctime>

#include "ArchiveTestSupport.h"
#include "platform/system/RuntimeExceptions.h"
#include "zip/ZipArchive.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipExtraField.h"

using namespace ziptest;
using zip::ZipEntry;

namespace {

// Makes an entry over a fresh archive state with no archive file behind it, so only the name and
// the record can be read. The record defaults to 46 zero bytes.
std::shared_ptr<ZipEntry> entryNamed(const std::string& name, std::string record = std::string(46, '\0')) {
    auto d = std::make_shared<zip::ZipArchiveData>();
    return std::make_shared<ZipEntry>(d, std::move(record), name, nullptr, "");
}

}  // namespace

// GetPath replaces its output, as the "stale" value shows. "." parts are dropped except a last
// one, and empty parts before or between slashes stay. ".." stays, ":" becomes "-", and a trailing
// slash marks a folder without adding an empty part.
TEST(ZipEntryPath, NamesSplitIntoComponents) {
    struct Case {
        std::string name;
        std::vector<std::string> parts;
        bool folder;
    };
    const std::vector<Case> cases = {
        {"a/b/c.txt", {"a", "b", "c.txt"}, false},
        {"a/b/", {"a", "b"}, true},
        {"/", {""}, true},
        {"/a", {"", "a"}, false},
        {"a//b", {"a", "", "b"}, false},
        {"./a/./b", {"a", "b"}, false},
        {"a/.", {"a", "."}, false},
        {".", {"."}, false},
        {"x:y", {"x-y"}, false},
        {"../x", {"..", "x"}, false},
        {"", {}, false},
        {std::string("nu\0l/x", 6), {std::string("nu\0l", 4), "x"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = entryNamed(c.name);
        std::vector<std::string> parts{"stale"};
        e->GetPath(parts);
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(e->IsDirectory(), c.folder);
        EXPECT_EQ(e->RawPath(), c.name);
        if (!c.parts.empty()) {
            EXPECT_EQ(e->Name(), c.parts.back());
        }
    }
    // An empty name has no parts, so Name throws OutOfBoundsException instead of returning an
    // empty string.
    EXPECT_THROW(entryNamed("")->Name(), platform::OutOfBoundsException);
}

// The mark is a last part starting with "._" or the folder "__MACOSX", matched case-sensitively. A
// "._" folder, or "._" inside a part, doesn't count.
TEST(ZipEntryPath, AppleDoubleNameMark) {
    for (const char* yes : {"._Icon", "docs/._Read Me", "docs/._", "__MACOSX/", "__MACOSX/docs/._Read Me"})
        EXPECT_TRUE(entryNamed(yes)->hasDittoName()) << yes;
    for (const char* no : {"__macosx/docs/x", "docs/._old/", "Icon", "a._b"})
        EXPECT_FALSE(entryNamed(no)->hasDittoName()) << no;
}

// The fields sit at the zip central record offsets: flags 8, method 10, compressed size 20, size
// 24, host byte 5, internal attributes 36, external attributes 38. Sizes read as signed 32-bit, so
// 0x80000000 is negative and 0xFFFFFFFF is -1.
TEST(ZipEntryRecord, AccessorsReadTheRecord) {
    std::string r(46, '\0');
    set16(r, 8, 0x0009);
    set16(r, 10, 12);
    set32(r, 20, 0x80000000u);
    set32(r, 24, 0xFFFFFFFFu);
    set16(r, 36, 0x0003);
    r[5] = 3;
    set32(r, 38, 0x81ED0000u);
    auto e = entryNamed("f", r);
    EXPECT_TRUE(e->IsEncrypted());
    EXPECT_EQ(e->CompressionMethod(), 12);
    EXPECT_LT(e->CompressedSize(), 0);
    EXPECT_EQ(e->Size(), -1);
    EXPECT_TRUE(e->IsTextFile());
    EXPECT_EQ(e->OSMadeBy(), 3);
    EXPECT_EQ(static_cast<std::uint32_t>(e->ExternalFileAttributes()), 0x81ED0000u);
    // With flag bit 0 and method 12, CanExtract is false. With only bit 3 and method 8 it is true,
    // unless the name is a folder.
    EXPECT_FALSE(e->CanExtract());
    // Only bit 0 of the internal attributes changes: 0x0003 becomes 0x0002.
    e->SetTextFileFlag(false);
    EXPECT_EQ(e->recordUInt16(36), 0x0002);
    e->SetOSMadeBy(11);
    EXPECT_EQ(e->OSMadeBy(), 11);

    set16(r, 8, 0x0008);
    set16(r, 10, 8);
    EXPECT_FALSE(entryNamed("f", r)->IsEncrypted());
    EXPECT_TRUE(entryNamed("f", r)->CanExtract());
    EXPECT_FALSE(entryNamed("f/", r)->CanExtract());
}

// An entry always has a central extra field, empty when the record holds none. Setting one writes
// its 12-byte length into the word at offset 30 and marks the state dirty. Setting null writes 0
// and leaves a locked, empty field.
TEST(ZipEntryRecord, CentralExtraFieldIsAlwaysLocked) {
    auto e = entryNamed("f");
    ASSERT_NE(e->ExtraFieldInCentralDir(), nullptr);
    EXPECT_EQ(e->ExtraFieldInCentralDir()->AsData(), "");
    e->data()->dirty = false;
    e->SetExtraFieldInCentralDir(std::make_shared<zip::ZipExtraField>(e->data(), unixExtra(1, 2)));
    EXPECT_EQ(e->recordUInt16(30), 12);
    EXPECT_TRUE(e->data()->dirty);
    e->SetExtraFieldInCentralDir(nullptr);
    EXPECT_EQ(e->recordUInt16(30), 0);
    EXPECT_TRUE(e->ExtraFieldInCentralDir()->IsLocked());
}

// The DOS words are read as local wall time. The resulting seconds differ by zone, but read back
// in that same zone they give the same fields.
TEST(ZipEntryRecord, DateIsLocalTimeUnderAnyZone) {
    std::string r(46, '\0');
    set16(r, 12, 0x6DAF);  // 13:45:30
    set16(r, 14, 0x3A21);  // 2009-01-01
    for (const char* tz : {"UTC", "Asia/Kolkata", "America/New_York"}) {
        ZoneGuard zone(tz);
        const auto when = entryNamed("f", r)->Time();
        ASSERT_TRUE(when.has_value()) << tz;
        const std::time_t t = static_cast<std::time_t>(*when);
        std::tm tm{};
        ::localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_year + 1900, 2009) << tz;
        EXPECT_EQ(tm.tm_mon, 0) << tz;
        EXPECT_EQ(tm.tm_mday, 1) << tz;
        EXPECT_EQ(tm.tm_hour, 13) << tz;
        EXPECT_EQ(tm.tm_min, 45) << tz;
        EXPECT_EQ(tm.tm_sec, 30) << tz;
    }
    {
        ZoneGuard utc("UTC");
        const auto a = entryNamed("f", r)->Time();
        // The inner guard switches the zone while the outer one is still alive.
        ZoneGuard india("Asia/Kolkata");
        const auto b = entryNamed("f", r)->Time();
        ASSERT_TRUE(a && b);
        // Kolkata is UTC+5:30, so the same wall clock is 5*3600 + 1800 = 19800 seconds earlier
        // there.
        EXPECT_EQ(*a - *b, 5 * 3600 + 1800);  // the same wall time is earlier in the east
    }
    // A record whose date word is zero has no time.
    EXPECT_FALSE(entryNamed("f")->Time().has_value());
    std::string midnight(46, '\0');
    set16(midnight, 14, 0x3A21);
    ZoneGuard utc("UTC");
    // A zero time word with the 2009-01-01 date is midnight, which is 1230768000 seconds under
    // UTC.
    EXPECT_EQ(entryNamed("f", midnight)->Time(), std::optional<std::int64_t>(1230768000));
}

// ExtraField reads the local header's extra field from the archive when asked. Here member f holds
// just a Unix record there.
TEST(ZipEntryRecord, LocalExtraFieldIsReadFromTheArchive) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("f", "data"));
    a.members[0].localExtra = unixExtra(5, 6);
    a.members.push_back(mem("g", "x"));
    std::string z = a.build();
    writeFile(dir / "x.zip", z);
    zip::ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    auto field = archive.Entry(1)->ExtraField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsUnixType1Only());

    // A record pointing at bytes that are no local header.
    std::string bad = z;
    // The end record holds the central directory's offset at 16. Only its low byte is read, which
    // is enough for this small archive.
    const std::size_t end = bad.rfind(std::string("PK\x05\x06", 4));
    const std::size_t dirOff = static_cast<unsigned char>(bad[end + 16]);
    // Offset 42 of the first central record is the local header offset. Byte 1 lies inside the
    // first local header, so no signature is found there.
    set32(bad, dirOff + 42, 1);
    writeFile(dir / "bad.zip", bad);
    zip::ZipArchive broken;
    ASSERT_TRUE(broken.Open(dir / "bad.zip", false));
    auto e = broken.Entry(1);
    // The failed read must leave the shared stream position unchanged, as checked below.
    const std::int64_t before = broken.data()->zipStream->Position();
    EXPECT_EQ(e->ExtraField(), nullptr);
    EXPECT_EQ(e->ErrorMessage(), "Invalid Local File Header signature (archive appears to be severely corrupted)");
    EXPECT_EQ(broken.data()->zipStream->Position(), before);
}
