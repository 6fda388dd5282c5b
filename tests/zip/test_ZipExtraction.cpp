// Putting entries on disk: destinations, refusals, decoding and Unix modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ArchiveTestSupport.h"
#include "platform/macfiles/FinderInfo.h"
#include "platform/system/DebugLog.h"
#include "platform/system/ProcessUmask.h"
#include "support/ExfatMount.h"
#include "support/FileSystemRefusals.h"
#include "support/SyscallKill.h"
#include "zip/SeqDataOutputStream.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

using namespace ziptest;
using zip::ZipArchive;

namespace {

// Opens an archive of the given members and extracts every entry below
// `root` the way the update window does; returns each entry's error text.
struct Extraction {
    // results[i] and errors[i] belong to the same entry, one slot per visible entry, in entry
    // order.
    std::vector<std::string> errors;
    std::vector<bool> results;
};

// Writes the archive to dir/x.zip, replacing any earlier one there. If it won't open, both lists
// come back empty and the caller's size check fails.
Extraction extractAll(const ScratchFolder& dir, const Archive& a, const std::string& root) {
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    Extraction out;
    EXPECT_TRUE(archive.Open(dir / "x.zip", false)) << archive.ErrorMessage();
    if (!archive.IsOpen()) return out;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        // A destination that can't be made reaches Extract as empty, and Extract then fails with
        // "No destination given".
        const auto dest = e->MakeDestination(root, false);
        out.results.push_back(e->Extract(dest));
        out.errors.push_back(e->ErrorMessage());
    }
    return out;
}

// The only entry of an archive of one member, opened in `archive`.
std::shared_ptr<zip::ZipEntry> onlyEntry(const ScratchFolder& dir, ZipArchive& archive, const Member& m) {
    Archive a;
    a.members.push_back(m);
    writeFile(dir / "x.zip", a.build());
    EXPECT_TRUE(archive.Open(dir / "x.zip", false)) << archive.ErrorMessage();
    // Null when the archive won't open, so callers assert before using it.
    return archive.IsOpen() ? archive.Entry(1) : nullptr;
}

// Extracts one member into dir/out. mkdir's failure when out already exists is ignored, so a test
// may fill out beforehand.
Extraction extractOne(const ScratchFolder& dir, const Member& m) {
    Archive a;
    a.members.push_back(m);
    ::mkdir((dir / "out").c_str(), 0755);
    return extractAll(dir, a, dir / "out");
}

}  // namespace

namespace {

struct DestinationCase {
    const char* name;
    std::string member;
    std::string expected;  // relative to the root; "" is the root itself, "." names it
};

// Makes gtest show a case by its name instead of its bytes.
void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

// Every name resolves below the root: ".." steps stop at the top instead of climbing out, leading
// slashes go, empty and "." parts collapse, and ":" becomes "-". A lone ".." or "/" is the root
// itself, while a lone "." keeps its name.
const DestinationCase kDestinationCases[] = {
    {"Nested", "a/b/c.txt", "a/b/c.txt"},
    {"AFolder", "a/b/", "a/b"},
    {"UpOne", "../x", "x"},
    {"DownThenUpPastTheTop", "a/../../x", "x"},
    {"UpTwo", "../../x", "x"},
    {"DownThenUp", "a/../b", "b"},
    {"Absolute", "/a", "a"},
    {"ADoubledSlash", "a//b", "a/b"},
    {"AbsoluteSystemFile", "/etc/passwd", "etc/passwd"},
    {"DotSegments", "./a/./b", "a/b"},
    {"OnlyUp", "..", ""},
    {"OnlyASlash", "/", ""},
    {"OnlyADot", ".", "."},
    {"AColon", "a:b", "a-b"},
};

class ZipExtractionDestination : public ::testing::TestWithParam<DestinationCase> {};

}  // namespace

TEST_P(ZipExtractionDestination, DestinationsStayBelowTheRoot) {
    const DestinationCase& c = GetParam();
    ScratchFolder dir;
    Archive a;
    // A name ending in a slash is a folder entry and gets no data.
    a.members.push_back(mem(c.member, c.member.back() == '/' ? "" : "payload"));
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    const std::string root = dir / "root";
    ::mkdir(root.c_str(), 0755);
    const auto dest = archive.Entry(1)->MakeDestination(root, false);
    ASSERT_TRUE(dest.has_value());
    // An empty expected path means the root exactly, with no slash added.
    EXPECT_EQ(*dest, c.expected.empty() ? root : root + "/" + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ZipExtractionDestination, ::testing::ValuesIn(kDestinationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The ".." undoes "a", so no folder a is made on the way; only b is written.
TEST(ZipExtraction, AMemberThroughAFolderAndBackLandsBelowTheRoot) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("a/../b", "x"));
    extractAll(dir, a, dir.path());
    EXPECT_FALSE(exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "b"), "x");
}

// A NUL inside the stored name leaves no destination, so nothing reaches the disk.
TEST(ZipExtraction, RefusesNamesThatCannotBeFileNames) {
    ScratchFolder dir;
    const auto r = extractOne(dir, mem(std::string("a\0b", 3), "x"));
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_FALSE(r.results[0]);
    EXPECT_EQ(r.errors[0], "No destination given");
    EXPECT_FALSE(exists(dir / "out/a"));
}

// Inside out, link points at an outside folder and file points at an outside path. A member
// passing through link fails and writes nothing outside. The folder entry link/ doesn't replace
// the link. The file entry replaces the link itself and never creates its target.
TEST(ZipExtraction, NeverFollowsALinkOnTheWay) {
    ScratchFolder dir;
    ScratchFolder outside;
    ::mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "out/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "target").c_str(), (dir / "out/file").c_str()), 0);
    Archive a;
    a.members.push_back(mem("link/evil.txt", "evil"));
    a.members.push_back(mem("link/", ""));
    a.members.push_back(mem("file", "replaced"));
    const auto r = extractAll(dir, a, dir / "out");
    ASSERT_EQ(r.results.size(), 3u);
    EXPECT_FALSE(r.results[0]);
    EXPECT_FALSE(exists(outside / "evil.txt"));
    EXPECT_FALSE(r.results[1]);  // a link where a folder should be is not replaced
    EXPECT_EQ(r.errors[1],
              "Archive entry is a folder but a file exists at the destination already. Won't replace that.");
    // A link at a file's place is removed and a plain file takes its place.
    EXPECT_TRUE(r.results[2]) << r.errors[2];
    EXPECT_FALSE(exists(outside / "target"));
    EXPECT_FALSE(S_ISLNK(modeOf(dir / "out/file")));
    EXPECT_EQ(readFile(dir / "out/file"), "replaced");
}

// The member "../" resolves to the root and "x.zip" to the open archive. Both count as protected:
// Extract reports success while writing nothing, so the root's mode and the archive's bytes stay
// as they were.
TEST(ZipExtraction, SkipsTheRootAndTheArchiveItself) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("../", ""));
    a.members.back().external = 0x40000000u;  // a mode of 0 for the folder, were it applied
    // Bit 31 is what marks the high half of the attributes as a mode.
    a.members.back().external |= 0x80000000u;
    a.members.push_back(mem("x.zip", "overwritten"));
    const std::string z = a.build();
    writeFile(dir / "x.zip", z);
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        const auto dest = e->MakeDestination(dir.path(), false);
        ASSERT_TRUE(dest);
        EXPECT_TRUE(e->isProtectedDestination(*dest));
        EXPECT_TRUE(e->Extract(dest));
    }
    EXPECT_EQ(modeOf(dir.path()) & 0777, 0700u);  // mkdtemp's mode, untouched
    EXPECT_EQ(readFile(dir / "x.zip"), z);
}

// An entry never replaces an item of the other kind, whichever way round, and the existing file
// keeps its content.
TEST(ZipExtraction, FolderAndFileConflicts) {
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    writeFile(dir / "out/f", "keep");
    ::mkdir((dir / "out/d").c_str(), 0755);
    Archive a;
    a.members.push_back(mem("f/", ""));
    a.members.push_back(mem("d", "data"));
    const auto r = extractAll(dir, a, dir / "out");
    EXPECT_EQ(r.errors[0],
              "Archive entry is a folder but a file exists at the destination already. Won't replace that.");
    EXPECT_EQ(r.errors[1],
              "Archive entry is a file but a folder exists at the destination already. Won't replace that.");
    EXPECT_EQ(readFile(dir / "out/f"), "keep");
}

namespace {

// A MacBinary stream: a 128-byte header holding the name, type, creator, the two fork lengths in
// big-endian, and a CRC. Each fork follows, padded to 128 bytes, then trailing bytes the decoder
// must drop.
std::string macBinary(const std::string& data, const std::string& rsrc) {
    std::string h(128, '\0');
    const std::string name = "Read Me";
    h[1] = static_cast<char>(name.size());
    h.replace(2, name.size(), name);
    h.replace(65, 8, "TEXTttxt");
    const auto be32 = [&](std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[off + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    be32(83, static_cast<std::uint32_t>(data.size()));
    be32(87, static_cast<std::uint32_t>(rsrc.size()));
    h.replace(102, 4, "mBIN");
    h[122] = static_cast<char>(130);
    h[123] = static_cast<char>(129);
    std::uint32_t crc = 0;
    // A bitwise CRC with polynomial 0x1021, starting from 0, over the first 124 header bytes and
    // kept to 16 bits. Its high byte goes to 124 and its low byte to 125.
    for (int i = 0; i < 124; ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(h[static_cast<std::size_t>(i)])) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    h[124] = static_cast<char>(crc >> 8);
    h[125] = static_cast<char>(crc & 0xFF);
    // Pads to the next multiple of 128 and adds nothing when already aligned: 13 bytes get 115
    // zeros, 128 bytes get none.
    const auto pad = [](std::string s) { return s + std::string((128 - s.size() % 128) % 128, '\0'); };
    return h + pad(data) + pad(rsrc) + "trailing bytes are dropped";
}

// Members whose decoding fails, each with the message it gives.
struct BrokenMember {
    const char* name;
    Member m;
    const char* message;
};

void PrintTo(const BrokenMember& c, std::ostream* os) { *os << c.name; }

// Each member fails during decoding with the message given. A wrong CRC-32 on deflated data gives
// the same error -3 message as damaged deflate data.
std::vector<BrokenMember> brokenMembers() {
    std::vector<BrokenMember> cases;
    {
        Member m = mem("f", std::string(5000, 'z'), 8);
        // m.crc overrides the CRC-32 the records carry and leaves the data itself intact.
        m.crc = 0x12345678;
        cases.push_back({"DeflatedWrongCrc", m, "An error -3 occured while deflation"});
    }
    {
        Member m = mem("f", "stored data");
        m.crc = 0x12345678;
        cases.push_back({"StoredWrongCrc", m, "Data appears to be corrupted"});
    }
    {
        // The CRC-32 comes after the data (flag bit 3): it is still checked.
        Member m = mem("f", std::string(5000, 'z'), 8);
        m.flags = 8;
        m.zeroLocalSizes = true;
        m.crc = 0x12345678;
        cases.push_back({"DeflatedLateWrongCrc", m, "An error -3 occured while deflation"});
    }
    {
        // The last chunk ends exactly where the data ends: the trailer is
        // checked all the same.
        Member m = mem("f", std::string(16384, 'y'), 8);
        m.crc = 0x12345678;
        cases.push_back({"DeflatedChunkSizedWrongCrc", m, "An error -3 occured while deflation"});
    }
    {
        Member m = mem("f", "stored data");
        // The records announce 100 bytes but only 11 are stored, so the data runs out early.
        m.size = 100;
        m.payload = "stored data";
        cases.push_back({"StoredDataEndsEarly", m, "Data appears to be corrupted"});
    }
    {
        Member m = mem("f", "abc");
        // Method 12 is refused, with its number in the message.
        m.method = 12;
        cases.push_back({"Bzip2", m, "Unsupported compression method (12)"});
    }
    {
        Member m = mem("f", "abc");
        // Flag bit 0 marks encryption, which is refused outright.
        m.flags = 1;
        cases.push_back({"Encrypted", m, "Unsupported format (encrypted)"});
    }
    {
        Member m = mem("f", "abc");
        // The local header's method disagrees with the central record's; in the next case the
        // flags disagree.
        m.localMethod = 8;
        cases.push_back({"LocalMethodDiffers", m, "File Headers mismatch"});
    }
    {
        Member m = mem("f", "abc");
        m.localFlags = 2;
        cases.push_back({"LocalFlagsDiffer", m, "File Headers mismatch"});
    }
    {
        // The deflate data holds more than the records announce.
        Member m = mem("f", std::string(3000, 'q'), 8);
        // The stream inflates to 6000 bytes while the records say 3000, and the CRC-32 matches the
        // 3000 announced bytes.
        m.payload = rawDeflate(std::string(6000, 'q'));
        m.crc = crc32Of(std::string(3000, 'q'));
        cases.push_back({"ExpandsPastItsSize", m, "Data appears to be corrupted"});
    }
    {
        Member m = mem("f", std::string(3000, 'q'), 8);
        const std::string full = rawDeflate(std::string(3000, 'q'));
        // Half the deflate stream: the inflater runs out of input and gives -5 instead of -3.
        m.payload = full.substr(0, full.size() / 2);
        cases.push_back({"DeflateDataCutShort", m, "An error -5 occured while deflation"});
    }
    {
        // The inflater takes its trailer from the bytes after the deflate
        // data, as gzip has it: junk there does not match.
        Member m = mem("f", std::string(3000, 'q'), 8);
        m.payload = rawDeflate(std::string(3000, 'q')) + "junk after the data";
        cases.push_back({"BytesAfterTheDeflateData", m, "An error -3 occured while deflation"});
    }
    {
        // A byte changed far into a large member, past its first reads: the
        // data still inflates, and only its CRC-32 tells.
        std::string text;
        for (std::uint32_t i = 0; i < 300000; ++i) text += std::to_string(i * 7919u % 1000003u) + " ";
        Member m = mem("f", text, 8);
        std::string packed = rawDeflate(text, 0);
        // Flips the low bit of the byte three quarters of the way into the packed data.
        packed[packed.size() * 3 / 4] ^= 0x01;
        m.payload = packed;
        cases.push_back({"LargeMemberChangedLate", m, "An error -3 occured while deflation"});
    }
    {
        // Large enough to be written over several chunks before the CRC-32 shows.
        Member m = mem("f", std::string(300000, 'z'), 8);
        m.crc = 0x12345678;
        cases.push_back({"DeflatedLargeWrongCrc", m, "An error -3 occured while deflation"});
    }
    {
        // Both forks are written before the bad CRC-32 shows.
        Member m = mem("f", macBinary(std::string(5000, 'd'), std::string(3000, 'r')), 8);
        m.crc = 0x12345678;
        cases.push_back({"MacBinaryWrongCrc", m, "An error -3 occured while deflation"});
    }
    return cases;
}

class ZipExtractionBroken : public ::testing::TestWithParam<BrokenMember> {};

}  // namespace

// Whatever fails, nothing appears at out/f: partial output never takes the entry's name.
TEST_P(ZipExtractionBroken, DecodingFailuresLeaveNoFile) {
    const BrokenMember& c = GetParam();
    ScratchFolder dir;
    const auto r = extractOne(dir, c.m);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_FALSE(r.results[0]);
    EXPECT_EQ(r.errors[0], c.message);
    EXPECT_FALSE(exists(dir / "out/f"));
}

TEST(ZipExtraction, StoredAndDeflatedMembersRoundTrip) {
    std::string big;
    // A long run of digits, far beyond one read.
    for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919 % 1000003);
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("empty", ""));
    a.members.push_back(mem("stored", big));
    a.members.push_back(mem("deflated", big, 8));
    a.members.push_back(mem("folder/", ""));
    {
        // Sizes and CRC-32 after the data: the local header holds zeros.
        Member m = mem("descriptor", big, 8);
        m.flags = 8;
        m.zeroLocalSizes = true;
        a.members.push_back(m);
    }
    {
        // A local header with bit 3 is taken at the central record's word,
        // whatever it carries itself.
        Member m = mem("bit3-stored", "short text");
        m.flags = 8;
        m.zeroLocalSizes = true;
        a.members.push_back(m);
    }
    {
        // A fake duplicate: bit 3 in the central record only.
        Member m = mem("fake-duplicate", "same bytes");
        m.flags = 8;
        m.localFlags = 0;
        a.members.push_back(m);
    }
    const auto r = extractAll(dir, a, dir.path());
    // Every member must succeed; the index and message name any that don't.
    for (std::size_t i = 0; i < r.results.size(); ++i) EXPECT_TRUE(r.results[i]) << i << ": " << r.errors[i];
    EXPECT_EQ(readFile(dir / "fake-duplicate"), "same bytes");
    EXPECT_EQ(readFile(dir / "empty"), "");
    EXPECT_EQ(readFile(dir / "stored"), big);
    EXPECT_EQ(readFile(dir / "deflated"), big);
    EXPECT_EQ(readFile(dir / "descriptor"), big);
    EXPECT_EQ(readFile(dir / "bit3-stored"), "short text");
    EXPECT_TRUE(S_ISDIR(modeOf(dir / "folder")));
}

namespace {

struct UnixModeCase {
    const char* name;
    std::uint8_t host;
    std::uint32_t external;
    std::uint16_t internal;
    mode_t expected;  // permission bits
    bool asCreated;   // added to the bits a file is created with here
};

void PrintTo(const UnixModeCase& c, std::ostream* os) { *os << c.name; }

// A mode is taken whenever bit 31 is set, from host 0, 3 or 7 alike, with setuid and setgid
// dropped: 0x8DED carries 06755 and gives 0755. Host 11, or bit 31 clear, means no mode. The file
// then keeps the bits it was created with, plus 0511 unless marked text; under umask 022 that is
// 0644 | 0511 = 0755.
const UnixModeCase kUnixModeCases[] = {
    {"Unix755", 3, 0x81ED0000u, 0, 0755, false},
    {"MsDosHostWithAMode", 0, 0x81ED0000u, 0, 0755, false},
    {"MacintoshHostWithAMode", 7, 0x81A40000u, 0, 0644, false},
    {"SetUserAndSetGroupStripped", 3, 0x8DED0000u, 0, 0755, false},
    {"Host11IsNotRead", 11, 0x81ED0000u, 0, 0511, true},
    {"Bit31Clear", 3, 0x01A40000u, 0, 0511, true},
    {"TextFileKeepsItsMode", 3, 0x01A40000u, 1, 0, true},
};

class ZipExtractionUnixMode : public ::testing::TestWithParam<UnixModeCase> {};

}  // namespace

TEST_P(ZipExtractionUnixMode, UnixModes) {
    const UnixModeCase& c = GetParam();
    // umask can only be read by setting it, so it is set and restored at once, keeping the earlier
    // value.
    const mode_t umaskNow = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    // A new file asks for 0666 and the umask clears bits: 0666 & ~022 = 0644.
    const mode_t created = 0666 & ~umaskNow;
    ScratchFolder dir;
    Member m = mem("f", "#!/bin/sh\n");
    m.host = c.host;
    m.external = c.external;
    m.internal = c.internal;
    const auto r = extractOne(dir, m);
    ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
    // 07777 keeps setuid, setgid and sticky in view, so their removal is checked.
    EXPECT_EQ(modeOf(dir / "out/f") & 07777, c.asCreated ? created | c.expected : c.expected);
}

INSTANTIATE_TEST_SUITE_P(Records, ZipExtractionUnixMode, ::testing::ValuesIn(kUnixModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only folder mode is applied with the owner's access widened, 0555 becoming 0755, so the
// member after it can still be written inside.
TEST(ZipExtraction, FolderModesKeepTheFolderUsable) {
    ScratchFolder dir;
    Archive a;
    Member folder = mem("ro/", "");
    folder.external = 0x416D0000u;  // dr-xr-xr-x
    folder.external |= 0x80000000u;
    a.members.push_back(folder);
    a.members.push_back(mem("ro/inside.txt", "inside"));
    const auto r = extractAll(dir, a, dir.path());
    EXPECT_TRUE(r.results.at(0)) << r.errors.at(0);
    EXPECT_TRUE(r.results.at(1)) << r.errors.at(1);
    EXPECT_EQ(readFile(dir / "ro/inside.txt"), "inside");
    EXPECT_EQ(modeOf(dir / "ro") & 0777, 0755u);
}

// The record's DOS time and date set the file's modification time, read back here as local time.
TEST(ZipExtraction, ModificationDateFromTheRecord) {
    ScratchFolder dir;
    Member m = mem("f", "x");
    m.time = 0x6DAF;
    m.date = 0x3A21;
    const auto r = extractOne(dir, m);
    ASSERT_TRUE(r.results.at(0));
    struct stat st {};
    ::stat((dir / "out/f").c_str(), &st);
    std::tm tm{};
    ::localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2009);
    EXPECT_EQ(tm.tm_hour, 13);
    EXPECT_EQ(tm.tm_min, 45);
}

// Verify decodes and checks the member without writing anything. Extract with no output and no
// file fails with the general internal-error message.
TEST(ZipExtraction, VerifyAndStreamsWithoutAFile) {
    ScratchFolder dir;
    ZipArchive archive;
    auto e = onlyEntry(dir, archive, mem("f", std::string(10000, 'v'), 8));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Verify()) << e->ErrorMessage();
    zip::MacBinaryHeaderRef hdr;
    EXPECT_FALSE(e->Extract(false, nullptr, nullptr, hdr));
    EXPECT_EQ(e->ErrorMessage(), "Internal error (exception)");
}

namespace {

// An output whose writes raise, as a sink in trouble may.
class RaisingOutput : public zip::SeqDataOutputStream {
public:
    // Every write throws while the other calls succeed, so the failure can come only from Write.
    bool Write(const std::string&) override { throw std::length_error("the sink refused the bytes"); }
    bool Open() override { return true; }
    bool Close() override { return true; }
    void GetErrorDescription(std::int32_t& code, std::string& message) override {
        code = 0;
        message.clear();
    }
    bool Skip(std::int64_t) override { return true; }
    void ClearError() override {}
    bool Flush() override { return true; }
};

}  // namespace

// The two failures share one message but keep distinct detail. With no output, the detail names
// ZipEntry::Extract; with the throwing sink, it carries the exception's text. Each detail also
// appears in the stderr log of its call.
TEST(ZipExtraction, InternalErrorsKeepTheirDetailsApart) {
    ScratchFolder dir;
    ZipArchive archive;
    auto e = onlyEntry(dir, archive, mem("f", std::string(10000, 'v'), 8));
    ASSERT_TRUE(e);
    // The program runs with the developer's log on (the variable is read once
    // at start), so each failure's line can be looked for.
    ASSERT_TRUE(platform::debugLogEnabled());
    zip::MacBinaryHeaderRef hdr;

    // Each capture spans just one call, so each log belongs to its own failure.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(e->Extract(false, nullptr, nullptr, hdr));
    const std::string firstLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e->ErrorMessage(), "Internal error (exception)");
    const std::string noOutput = e->errorDetail();

    RaisingOutput out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(e->Extract(false, &out, nullptr, hdr));
    const std::string secondLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e->ErrorMessage(), "Internal error (exception)");
    const std::string raised = e->errorDetail();

    EXPECT_NE(noOutput, raised);
    EXPECT_NE(noOutput.find("ZipEntry::Extract"), std::string::npos) << noOutput;
    EXPECT_NE(raised.find("the sink refused the bytes"), std::string::npos) << raised;
    EXPECT_NE(firstLog.find(noOutput), std::string::npos) << firstLog;
    EXPECT_NE(secondLog.find(raised), std::string::npos) << secondLog;
}

// Stored or deflated, a MacBinary member extracts to its data fork alone under the member's name.
// The header, resource fork and trailing bytes are left out of that file.
TEST(ZipExtraction, MacBinaryMembersAreSplit) {
    const std::string data = "the data fork";
    const std::string mb = macBinary(data, std::string(300, 'R'));
    for (const std::uint16_t method : {0, 8}) {
        SCOPED_TRACE(method);
        ScratchFolder dir;
        Archive a;
        a.members.push_back(mem("Read Me.bin", mb, method));
        const auto r = extractAll(dir, a, dir.path());
        ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
        EXPECT_EQ(readFile(dir / "Read Me.bin"), data);

        // Without MacBinary decoding the member is written as it is.
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "x.zip", false));
        auto e = archive.Entry(1);
        ASSERT_TRUE(e->Extract(dir / "raw", false, true)) << e->ErrorMessage();
        EXPECT_EQ(readFile(dir / "raw"), mb);
        zip::MacBinaryHeaderRef hdr;
        // The header can still be read after a raw extraction.
        EXPECT_TRUE(e->GetMacBinaryHeader(hdr));
        ASSERT_TRUE(hdr.has_value());
        // Byte 90 is the low byte of the big-endian resource length written at 87, so 44 is its
        // 0x2C.
        EXPECT_EQ((*hdr)[90], 44);  // 300 = 0x012C
    }
}

TEST(ZipExtraction, ForkPastTheMemberIsCorrupt) {
    // The header claims a resource fork longer than the member holds.
    std::string mb = macBinary("d", std::string(10, 'R'));
    // 128 bytes of header, 128 of padded data fork and 5 of the 10 resource bytes, so the fork
    // runs past the member's end.
    mb.resize(256 + 5);
    ScratchFolder dir;
    const auto r = extractOne(dir, mem("m.bin", mb));
    EXPECT_FALSE(r.results.at(0));
    EXPECT_EQ(r.errors.at(0), "Data appears to be corrupted");
    EXPECT_FALSE(exists(dir / "out/m.bin"));
}

// The __MACOSX companion is folded into doc.txt, and no __MACOSX folder appears. The 81-byte
// companion of short.txt is one byte under the 82 an AppleDouble header needs, so its owner fails
// and leaves no file.
TEST(ZipExtraction, AppleDoubleCompanionsTravelWithTheirOwner) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("doc.txt", "owner data"));
    a.members.push_back(mem("__MACOSX/._doc.txt", appleDouble("RSRC"), 8));
    a.members.back().centralExtra = unixExtra(1000000000, 1000000000);
    a.members.push_back(mem("short.txt", "other"));
    a.members.push_back(mem("._short.txt", std::string(81, 'x')));
    a.members.back().centralExtra = unixExtra(1, 1);
    const auto r = extractAll(dir, a, dir.path());
    ASSERT_EQ(r.results.size(), 2u);  // the companions are no entries of their own
    EXPECT_TRUE(r.results[0]) << r.errors[0];
    EXPECT_EQ(readFile(dir / "doc.txt"), "owner data");
    EXPECT_FALSE(exists(dir / "__MACOSX"));
    EXPECT_FALSE(r.results[1]);
    EXPECT_EQ(r.errors[1], "The AppleDouble header is too short (<82 bytes)");
    EXPECT_FALSE(exists(dir / "short.txt"));
}

namespace {

// Counts the direct children of a folder, dot names included, without descending.
std::size_t itemsIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// The archive with record `index` (from 0) of its central directory pointed
// at `offset`, and its flags set to `flags` when given.
std::string repointRecord(std::string zip, std::size_t index, std::uint32_t offset,
                          std::optional<std::uint16_t> flags = std::nullopt) {
    // Reads the directory offset from bytes 16 to 18 of the end record, taking the top byte as
    // zero. Each record is then stepped over as 46 bytes plus its name, extra and comment lengths
    // at 28, 30 and 32.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    std::size_t pos = static_cast<unsigned char>(zip[end + 16]) | static_cast<unsigned char>(zip[end + 17]) << 8 |
                      static_cast<unsigned char>(zip[end + 18]) << 16;
    for (std::size_t i = 0; i < index; ++i) {
        const auto len = [&](std::size_t off) {
            return static_cast<std::size_t>(static_cast<unsigned char>(zip[pos + off]) |
                                            static_cast<unsigned char>(zip[pos + off + 1]) << 8);
        };
        pos += 46 + len(28) + len(30) + len(32);
    }
    // Offset 42 holds the local header offset; offset 8 holds the flags.
    set32(zip, pos + 42, offset);
    if (flags) set16(zip, pos + 8, *flags);
    return zip;
}

// An extraction killed while it writes a file leaves nothing in the folder:
// the file has no name until it is whole.
TEST(ZipExtraction, AKillWhileWritingAFileLeavesNothing) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("f", std::string(100000, 'z')));
    writeFile(dir / "x.zip", a.build());
    const std::string out = dir / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    // The extraction runs inside killAtSyscall and is stopped at its first pwrite64. "killed at
    // call 1" proves it died while writing data; otherwise the closure's return codes tell open
    // and extract failures apart.
    const std::string said = testsupport::killAtSyscall(
        SYS_pwrite64, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
        [&] {
            ZipArchive archive;
            if (!archive.Open(dir / "x.zip", false)) return 1;
            auto e = archive.Entry(1);
            return e->Extract(e->MakeDestination(out, false)) ? 0 : 2;
        });
    ASSERT_EQ(said, "killed at call 1");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) left.push_back(entry.path().filename());
    // Not even an unnamed or temporary file may remain in out.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace

// On a file system without unnamed files, extended attributes, links or
// rename flags (exFAT through FUSE, as a USB disk mounts), entries still
// take effect whole: new files, files in new folders, a file over an old
// one; and nothing of the writers is left.
TEST(ZipExtraction, AFileSystemWithoutUnnamedFilesLinksOrRenameFlagsStillTakesEveryEntry) {
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    writeFile(dir / "out/old", "old contents");
    Archive a;
    a.members.push_back(mem("new", "new contents"));
    a.members.push_back(mem("folder/deeper/inside", std::string(300000, 'i')));
    a.members.push_back(mem("old", "replaced"));
    Extraction r;
    // The extraction runs only while the exFAT refusals are in force, and the setup's success is
    // asserted.
    ASSERT_TRUE(testsupport::withExfatFuseRefusals([&] { r = extractAll(dir, a, dir / "out"); }));
    ASSERT_EQ(r.results.size(), 3u);
    for (std::size_t i = 0; i < r.results.size(); ++i) EXPECT_TRUE(r.results[i]) << i << ": " << r.errors[i];
    EXPECT_EQ(readFile(dir / "out/new"), "new contents");
    EXPECT_EQ(readFile(dir / "out/folder/deeper/inside"), std::string(300000, 'i'));
    EXPECT_EQ(readFile(dir / "out/old"), "replaced");
    // Three items in out and one in deeper: no writer left anything behind.
    EXPECT_EQ(itemsIn(dir / "out"), 3u);
    EXPECT_EQ(itemsIn(dir / "out/folder/deeper"), 1u);
}

// There an extraction killed as it names a file inside a folder it made
// leaves nothing for good: the next extraction into the same root removes
// what it left, though it writes nothing into that folder.
TEST(ZipExtraction, AnExtractionKilledInsideAFolderItMadeLeavesNothingForGood) {
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    Archive a;
    a.members.push_back(mem("folder/deeper/inside", "inside"));
    writeFile(dir / "x.zip", a.build());
    const std::string said = testsupport::killAtSyscall(
        SYS_renameat, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
        [&] {
            // Stays 3 if the archive won't open, since the inner closure returns nothing.
            int rc = 3;
            testsupport::withExfatFuseRefusals([&] {
                ZipArchive archive;
                if (!archive.Open(dir / "x.zip", false)) return;
                auto e = archive.Entry(1);
                rc = e->Extract(e->MakeDestination(dir / "out", false)) ? 0 : 2;
            });
            return rc;
        });
    ASSERT_EQ(said, "killed at call 1");
    Archive other;
    other.members.push_back(mem("other", "other"));
    Extraction r;
    // A second, unrelated extraction into the same root must clear what the killed run left.
    ASSERT_TRUE(testsupport::withExfatFuseRefusals([&] { r = extractAll(dir, other, dir / "out"); }));
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_TRUE(r.results[0]) << r.errors[0];
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out"))
        if (e.path().filename().string().front() == '.') left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// The same on a real exFAT disk through FUSE, where the machine allows one.
TEST(ZipExtraction, OnARealExfatDiskEveryEntryTakesEffect) {
    ScratchFolder dir;
    testsupport::ExfatMount disk;
    // Skipped where no exFAT disk can be mounted, with the reason shown.
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string out = disk.path() + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    writeFile(out + "/old", "old contents");
    Archive a;
    a.members.push_back(mem("new", "new contents"));
    a.members.push_back(mem("folder/deeper/inside", std::string(300000, 'i')));
    a.members.push_back(mem("old", "replaced"));
    // The archive stays in the scratch folder; only the destination is on exFAT.
    const Extraction r = extractAll(dir, a, out);
    ASSERT_EQ(r.results.size(), 3u);
    for (std::size_t i = 0; i < r.results.size(); ++i) EXPECT_TRUE(r.results[i]) << i << ": " << r.errors[i];
    EXPECT_EQ(readFile(out + "/new"), "new contents");
    EXPECT_EQ(readFile(out + "/folder/deeper/inside"), std::string(300000, 'i'));
    EXPECT_EQ(readFile(out + "/old"), "replaced");
    EXPECT_EQ(itemsIn(out), 3u);
    EXPECT_EQ(itemsIn(out + "/folder/deeper"), 1u);
}

// A file another program puts at a free name while the entry is written
// is replaced by the entry, as one there from the start would be.
TEST(ZipExtraction, AFileThatAppearsAtAFreeNameMeanwhileIsReplacedAsAnyOther) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("f", "extracted"));
    writeFile(dir / "x.zip", a.build());
    const std::string out = dir / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    const std::string planted = out + "/f";
    // At the first linkat a file is written at f, then the call goes on; the entry must still
    // replace it.
    const std::string said = testsupport::killAtSyscall(
        SYS_linkat,
        [&](int n, const seccomp_data&) {
            if (n == 1) writeFile(planted, "planted");
            return testsupport::AtCall::GoOn;
        },
        [&] {
            ZipArchive archive;
            if (!archive.Open(dir / "x.zip", false)) return 1;
            auto e = archive.Entry(1);
            return e->Extract(e->MakeDestination(out, false)) ? 0 : 2;
        });
    // Exit 0 means Extract succeeded; f holds the entry's bytes and nothing else is in out.
    ASSERT_EQ(said, "exited 0");
    EXPECT_EQ(readFile(planted), "extracted");
    EXPECT_EQ(itemsIn(out), 1u);
}

// A failure leaves the old file and its ._ companion byte for byte, and exactly those two items
// remain.
TEST_P(ZipExtractionBroken, AFailedEntryLeavesTheOldFileAndCompanionWhole) {
    const BrokenMember& c = GetParam();
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    writeFile(dir / "out/f", "old contents");
    const std::string companion = appleDouble("OLD FORK");
    writeFile(dir / "out/._f", companion);
    const auto r = extractOne(dir, c.m);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_FALSE(r.results[0]);
    EXPECT_EQ(r.errors[0], c.message);
    EXPECT_EQ(readFile(dir / "out/f"), "old contents");
    EXPECT_EQ(readFile(dir / "out/._f"), companion);
    EXPECT_EQ(itemsIn(dir / "out"), 2u);  // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(Members, ZipExtractionBroken, ::testing::ValuesIn(brokenMembers()),
                         [](const auto& info) { return std::string(info.param.name); });

// f shares its data with a file outside. Extraction replaces the name f instead of writing through
// it, so the outside file keeps its content.
TEST(ZipExtraction, AHardLinkAtTheDestinationKeepsItsOtherName) {
    ScratchFolder dir;
    ScratchFolder outside;
    ::mkdir((dir / "out").c_str(), 0755);
    writeFile(outside / "victim", "not yours");
    ASSERT_EQ(::link((outside / "victim").c_str(), (dir / "out/f").c_str()), 0);
    const auto r = extractOne(dir, mem("f", "extracted"));
    ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
    EXPECT_EQ(readFile(dir / "out/f"), "extracted");
    EXPECT_EQ(readFile(outside / "victim"), "not yours");
}

TEST(ZipExtraction, OverlappingMembersAreRefusedAtOpen) {
    ScratchFolder dir;
    Archive a;
    a.members.push_back(mem("a", std::string(200, 'a')));
    a.members.push_back(mem("b", "b"));
    // The second record points into the first member's data: the shape of
    // an archive that expands without bound.
    writeFile(dir / "bomb.zip", repointRecord(a.build(), 1, 40));
    // Offset 40 lies inside a's data: its local header is 30 bytes plus the one-byte name, so the
    // data starts at 31 and runs for 200 bytes.
    ZipArchive archive;
    EXPECT_FALSE(archive.Open(dir / "bomb.zip", false));
    EXPECT_EQ(archive.ErrorMessage(), "Invalid zip file with overlapped components (possible zip bomb)");
    EXPECT_FALSE(archive.IsOpen());

    // Two records of one member are refused as well, unless one of them is a
    // fake duplicate (flag bit 3 in the central record only).
    Archive same;
    same.members.push_back(mem("a", "shared bytes"));
    same.members.push_back(mem("b", "shared bytes"));
    // Both records now point at offset 0, a's local header, so b would read a's bytes.
    writeFile(dir / "twice.zip", repointRecord(same.build(), 1, 0));
    ZipArchive twice;
    EXPECT_FALSE(twice.Open(dir / "twice.zip", false));
    // With flag bit 3 in b's central record only, b is a fake duplicate: the open succeeds and b
    // extracts a's bytes.
    writeFile(dir / "fake.zip", repointRecord(same.build(), 1, 0, 8));
    ZipArchive fake;
    ASSERT_TRUE(fake.Open(dir / "fake.zip", false)) << fake.ErrorMessage();
    ASSERT_EQ(fake.EntryCount(), 2);
    auto e = fake.Entry(2);
    const auto dest = e->MakeDestination(dir / "out", false);
    ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage();
    EXPECT_EQ(readFile(dir / "out/b"), "shared bytes");
}

namespace {

struct MaskedModeCase {
    const char* name;
    mode_t umask;
    std::string member;
    std::uint32_t external;
    mode_t expected;
};

void PrintTo(const MaskedModeCase& c, std::ostream* os) { *os << c.name; }

// Record bits are masked by the umask, setuid, setgid and sticky are dropped, and links or sockets
// become plain files. For example, 0x89ED carries 04755 and gives 0755 under umask 022. Folders
// gain full owner access, so 0444 becomes 0744.
const MaskedModeCase kMaskedModeCases[] = {
    {"ReadWriteForAll", 022, "f", 0x81B60000u, 0644},                 // 0666
    {"SetUser", 022, "f", 0x89ED0000u, 0755},                         // 4755
    {"Sticky", 022, "f", 0x83FF0000u, 0755},                          // 1777
    {"ASymbolicLinkBecomesAPlainFile", 022, "f", 0xA1FF0000u, 0644},  // 0777
    {"ASocket", 022, "f", 0xC1B60000u, 0644},
    {"ReadWriteUnderAStrictUmask", 077, "f", 0x81B60000u, 0600},
    {"ExecutableUnderAStrictUmask", 077, "f", 0x81ED0000u, 0700},
    {"ASymbolicLinkUnderAStrictUmask", 077, "f", 0xA1FF0000u, 0600},
    // Folders: bit 31 of the attributes, which says they hold a mode,
    // falls on the type bits' top bit.
    {"AFolderUnderAStrictUmask", 077, "d/", 0xC1FF0000u, 0700},  // 0777
    {"AFolderSetGroup", 022, "d/", 0xC5ED0000u, 0755},           // 2755
    {"AReadOnlyFolderKeptOpenToItsOwner", 022, "d/", 0xC1240000u, 0744},
};

class ZipExtractionMaskedMode : public ::testing::TestWithParam<MaskedModeCase> {};

}  // namespace

TEST_P(ZipExtractionMaskedMode, ModesAreMaskedByTheUmask) {
    const MaskedModeCase& c = GetParam();
    ScratchFolder dir;
    Member m = mem(c.member, c.member.back() == '/' ? "" : "data");
    m.external = c.external;
    // The umask is process-wide, so it is restored before any ASSERT can return early.
    const mode_t old = ::umask(c.umask);
    const auto r = extractOne(dir, m);
    ::umask(old);
    ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
    // The first character of the member name is the item under out: f or d.
    const std::string item = dir / ("out/" + c.member.substr(0, 1));
    EXPECT_EQ(modeOf(item) & 07777, c.expected);
    EXPECT_EQ(modeOf(item) & S_IFMT, c.member.back() == '/' ? S_IFDIR : S_IFREG);
}

INSTANTIATE_TEST_SUITE_P(Umasks, ZipExtractionMaskedMode, ::testing::ValuesIn(kMaskedModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name ending in "/." is a file entry whose path ends at a folder. An existing file a is kept,
// an existing folder d refuses the entry, and new is made as an empty folder before the same
// refusal.
TEST(ZipExtraction, ANameEndingInADotNamesAFolder) {
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    writeFile(dir / "out/a", "keep");
    ::mkdir((dir / "out/d").c_str(), 0755);
    Archive a;
    a.members.push_back(mem("a/.", "replacement"));
    a.members.push_back(mem("d/.", "into the folder"));
    a.members.push_back(mem("new/.", "nothing"));
    const auto r = extractAll(dir, a, dir / "out");
    ASSERT_EQ(r.results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(r.results[i]) << i;
    EXPECT_EQ(readFile(dir / "out/a"), "keep");
    EXPECT_EQ(r.errors[1],
              "Archive entry is a file but a folder exists at the destination already. Won't replace that.");
    EXPECT_EQ(itemsIn(dir / "out/d"), 0u);
    EXPECT_EQ(r.errors[2], r.errors[1]);
    EXPECT_EQ(itemsIn(dir / "out/new"), 0u);
}

// Between the two extractions, out/a becomes a link to an outside folder. Both members under a
// fail, including the one needing a new subfolder, and nothing lands outside.
TEST(ZipExtraction, AFolderSwappedForALinkBetweenArchivesIsRefused) {
    ScratchFolder dir;
    ScratchFolder outside;
    Archive first;
    first.members.push_back(mem("a/x", "one"));
    const auto r1 = extractAll(dir, first, dir / "out");
    ASSERT_TRUE(r1.results.at(0)) << r1.errors.at(0);
    ASSERT_EQ(::rename((dir / "out/a").c_str(), (dir / "out/moved").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "out/a").c_str()), 0);
    Archive second;
    second.members.push_back(mem("a/y", "two"));
    second.members.push_back(mem("a/sub/z", "three"));
    const auto r2 = extractAll(dir, second, dir / "out");
    ASSERT_EQ(r2.results.size(), 2u);
    EXPECT_FALSE(r2.results[0]);
    EXPECT_FALSE(r2.results[1]);
    EXPECT_EQ(itemsIn(outside.path()), 0u);
}

// Links are refused only below the root; the root itself may be reached through a link.
TEST(ZipExtraction, TheRootMayBeReachedThroughALink) {
    ScratchFolder dir;
    ::mkdir((dir / "real").c_str(), 0755);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "Downloads").c_str()), 0);
    Archive a;
    a.members.push_back(mem("pkg/file", "data"));
    const auto r = extractAll(dir, a, dir / "Downloads");
    ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
    EXPECT_EQ(readFile(dir / "real/pkg/file"), "data");
}

namespace {

struct TypeCase {
    const char* name;
    bool xattrs;        // the file system takes extended attributes
    bool oldCompanion;  // Finder flags wait in a companion beside the name
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

const TypeCase kTypeCases[] = {
    {"Attribute", true, false}, {"Companion", false, false}, {"FlagsKeptFromTheCompanion", true, true}};

class ZipExtractionType : public ::testing::TestWithParam<TypeCase> {};

}  // namespace

// The .txt name maps to type TEXT and creator ttxt. With attributes, no ._ companion appears;
// without them, the Finder info goes into one. An older companion's Finder flags are kept, and so
// is the companion.
TEST_P(ZipExtractionType, AFileTakesTheTypeItsNameMapsTo) {
    const TypeCase& c = GetParam();
    ScratchFolder dir;
    ::mkdir((dir / "out").c_str(), 0755);
    if (c.oldCompanion) {
        writeFile(dir / "out/notes.txt", "old");
        // Attributes are off here, so the flags have to go into a ._ companion.
        platform::setFinderInfoXattrsDisabledForTesting(true);
        platform::FinderInfoBytes flags{};
        flags[8] = 0x40;
        flags[9] = 0x01;
        ASSERT_TRUE(platform::writeFinderInfo(dir / "out/notes.txt", flags));
        ASSERT_TRUE(exists(dir / "out/._notes.txt"));
    }
    platform::setFinderInfoXattrsDisabledForTesting(!c.xattrs);
    const auto r = extractOne(dir, mem("notes.txt", "new text", 8));
    ASSERT_TRUE(r.results.at(0)) << r.errors.at(0);
    EXPECT_EQ(readFile(dir / "out/notes.txt"), "new text");
    const auto fi = platform::readFinderInfo(dir / "out/notes.txt");
    // The switch is global, so it is reset before any ASSERT below could leave.
    platform::setFinderInfoXattrsDisabledForTesting(false);
    ASSERT_TRUE(fi.has_value());
    EXPECT_EQ(platform::finderInfoType(*fi), "TEXT");
    EXPECT_EQ(platform::finderInfoCreator(*fi), "ttxt");
    EXPECT_EQ(exists(dir / "out/._notes.txt"), !c.xattrs || c.oldCompanion);
    if (c.oldCompanion) {
        EXPECT_EQ((*fi)[8], 0x40);
        EXPECT_EQ((*fi)[9], 0x01);
    }
    // No temporary file is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        EXPECT_NE(e.path().filename().string().rfind(".notes", 0), 0u) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Types, ZipExtractionType, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With few descriptors left, each entry either is extracted whole (its mode
// included) or fails with a message that names the want of descriptors,
// never one that blames the destination ("a file exists at the destination
// already", "No destination given") for it.
TEST(ZipExtraction, RunningOutOfDescriptorsIsNamedAsSuch) {
    Archive a;
    a.members.push_back(mem("dir/", ""));
    a.members.back().external = 0x41ED0000u;  // drwxr-xr-x
    a.members.push_back(mem("dir/ro.txt", "read only"));
    a.members.back().external = 0x81240000u;  // -r--r--r--
    a.members.push_back(mem("dir/sub/deep/file", "deep"));
    a.members.push_back(mem("doc.txt", "owner data"));
    a.members.push_back(mem("__MACOSX/._doc.txt", appleDouble("RSRC"), 8));
    a.members.back().centralExtra = unixExtra(1000000000, 1000000000);
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    // The system's text for a process out of descriptors; each failure must contain it.
    const std::string outOfDescriptors = std::strerror(EMFILE);
    bool sawEveryEntryFail = false;
    bool sawEveryEntrySucceed = false;
    // Across 0 to 12 spare descriptors, the runs range from every entry failing to every entry
    // succeeding, as the last check demands.
    for (int spare = 0; spare <= 12; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors left");
        const std::string root = dir / ("root" + std::to_string(spare));
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "x.zip", false)) << archive.ErrorMessage();
        std::vector<bool> results;
        std::vector<std::string> errors;
        {
            // The limit holds only inside this block, so the checks after it have descriptors
            // again.
            coretest::DescriptorLimit limit(spare);
            ASSERT_TRUE(limit.ok());
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
                auto e = archive.Entry(i);
                results.push_back(e->Extract(e->MakeDestination(root, false)));
                errors.push_back(results.back() ? std::string() : e->ErrorMessage());
            }
        }
        // Four entries, because the __MACOSX companion is folded into doc.txt.
        const std::vector<std::string> items = {"dir", "dir/ro.txt", "dir/sub/deep/file", "doc.txt"};
        ASSERT_EQ(results.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!results[i]) {
                EXPECT_NE(errors[i].find(outOfDescriptors), std::string::npos) << items[i] << ": " << errors[i];
                continue;
            }
            ASSERT_TRUE(exists(root + "/" + items[i])) << items[i];
        }
        if (results[1]) {
            // A success includes the read-only mode: 0444 masked by the umask.
            EXPECT_EQ(modeOf(root + "/dir/ro.txt") & 07777, 0444u & ~platform::processUmask());
        }
        if (results[3]) {
            // A successful doc.txt brings its companion with it.
            EXPECT_TRUE(exists(root + "/._doc.txt")) << "the companion";
        }
        // Records whether this limit made every entry fail, or let every entry through.
        sawEveryEntryFail |= std::find(results.begin(), results.end(), true) == results.end();
        sawEveryEntrySucceed |= std::find(results.begin(), results.end(), false) == results.end();
    }
    EXPECT_TRUE(sawEveryEntryFail && sawEveryEntrySucceed) << "the limits span the cases meant";
}
