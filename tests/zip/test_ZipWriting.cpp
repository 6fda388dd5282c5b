// Writing archives: members stored from files, folders and streams, read back
// by our reader and checked by the strict structural walk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "ArchiveTestSupport.h"
#include "ZipStructure.h"
#include "platform/macfiles/ResourceForkInput.h"
#include "platform/macfiles/ResourceForkOutput.h"
#include "platform/system/RuntimeExceptions.h"
#include "support/DeepTree.h"
#include "support/PermissionsBind.h"
#include "zip/SeqDataInputStream.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipProgressNotifier.h"

using namespace ziptest;
using zip::ZipArchive;

namespace {

// The generator is seeded, so the same n and seed always give the same bytes; tests use different
// seeds to get distinct incompressible blocks.
std::string randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Line numbers cycle every 977 lines, so the text repeats and deflate shrinks it well. The last
// line is cut so the result is exactly n bytes.
std::string compressible(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i % 977) + " of a text that repeats\n";
    s.resize(n);
    return s;
}

// A source in memory, optionally delivering fewer bytes than it holds.
class StringSource : public zip::SeqDataInputStream {
public:
    // With opens set to false, Open reports failure, which lets a test check how the archive
    // handles a source that cannot be opened.
    explicit StringSource(std::string data, bool opens = true) : data_(std::move(data)), opens_(opens) {}
    // substr clamps at the end of the data, so a read past the end returns fewer bytes than asked.
    // That is how a source declared longer than its data runs short.
    std::string Read(std::int64_t n) override {
        const std::string out = data_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += out.size();
        return out;
    }
    bool eof() override { return pos_ >= data_.size(); }
    bool HadError() override { return false; }
    // Open rewinds to the start, so one source can feed several members in turn. It also counts
    // the calls, so tests can prove that a refused add never opened the source.
    bool Open() override {
        pos_ = 0;
        ++opened;
        return opens_;
    }
    void Close() override {}
    void GetErrorDescription(std::int32_t& code, std::string& message) override {
        code = 0;
        message.clear();
    }
    bool Skip(std::int64_t n) override {
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    void ClearError() override {}
    int opened = 0;

private:
    std::string data_;
    std::size_t pos_ = 0;
    bool opens_;
};

// Extracts entry i of an archive into a file and returns its bytes.
std::string extracted(ZipArchive& a, std::int32_t i, const ScratchFolder& dir, bool decodeMB = false) {
    // Removes any output left under the same index by an earlier call, so a failed extraction
    // cannot pass off stale bytes as its result.
    const std::string dest = dir / ("out" + std::to_string(i));
    ::unlink(dest.c_str());
    auto e = a.Entry(i);
    // With decodeMB set, a MacBinary member is decoded and only its data fork lands in dest.
    EXPECT_TRUE(e->Extract(dest, decodeMB, false)) << e->ErrorMessage();
    return readFile(dest);
}

}  // namespace

TEST(ZipWriting, MembersRoundTrip) {
    // Cases are stored in this order, so case i becomes entry i + 1. They cover an empty member,
    // one byte, text spanning several deflate blocks, random bytes, exactly 128 KiB, and a random
    // prefix followed by text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"one", "x"},
        {"text.txt", compressible(700 * 1024)},  // several deflate blocks
        {"random.bin", randomBytes(600 * 1024)},
        {"exactly a block", randomBytes(128 * 1024, 3)},
        {"mixed", randomBytes(200 * 1024, 5) + compressible(400 * 1024)},
    };
    ScratchFolder dir;
    for (const auto& [name, data] : cases) writeFile(dir / name, data);
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        // AddItemToRoot returns the 1-based index of the new entry, so the index must count up
        // with each case.
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(a.AddItemToRoot(dir / cases[i].first, ZipArchive::MacBinaryNever()),
                      static_cast<std::int32_t>(i + 1))
                << a.ErrorMessage();
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    const std::string z = readFile(dir / "x.zip");
    // checkStructure returns an empty string when the walk finds nothing wrong.
    EXPECT_EQ(checkStructure(z), "");
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", false));
    ASSERT_EQ(a.EntryCount(), static_cast<std::int32_t>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        auto e = a.Entry(static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(e->RawPath(), cases[i].first);
        // An empty member is recorded as stored (method 0); every other member is deflated (method
        // 8), even incompressible data.
        EXPECT_EQ(e->CompressionMethod(), cases[i].second.empty() ? 0 : 8);
        EXPECT_EQ(extracted(a, static_cast<std::int32_t>(i + 1), dir), cases[i].second);
    }
    // A member of incompressible bytes grows by no more than the block framing.
    EXPECT_LT(a.Entry(4)->CompressedSize(), 600 * 1024 + 600);
    // Incompressible blocks are stored; the text behind them still shrinks.
    EXPECT_LT(a.Entry(6)->CompressedSize(), 200 * 1024 + 100 * 1024);
}

TEST(ZipWriting, StoringRulesAndFailures) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    StringSource src("hello");
    // An empty name is refused with -50 before the source is opened, as the unchanged open count
    // confirms.
    EXPECT_EQ(a.AddItemByStreams(&src, 5, nullptr, 0, std::nullopt, "", nullptr, std::nullopt), -50);
    EXPECT_EQ(a.ErrorMessage(), "Name must not be empty");
    EXPECT_EQ(src.opened, 0);

    StringSource closed("hello", false);
    // A source whose Open fails gives -38.
    EXPECT_EQ(a.AddItemByStreams(&closed, 5, nullptr, 0, std::nullopt, "c", nullptr, std::nullopt), -38);
    EXPECT_EQ(a.ErrorMessage(), "Opening the source data stream failed");

    StringSource shortSrc(std::string(90, 's'));
    // The member is declared as 100 bytes, but the source delivers 90, so the read comes up short
    // and the add fails with -2.
    EXPECT_EQ(a.AddItemByStreams(&shortSrc, 100, nullptr, 0, std::nullopt, "s", nullptr, std::nullopt), -2);
    EXPECT_EQ(a.ErrorMessage(), "Read error, the archived item may be corrupted");

    // A resource stream without a MacBinary header is misuse.
    StringSource rsrc("r");
    // A resource stream passed without a MacBinary header throws instead of returning an error
    // code.
    EXPECT_THROW(a.AddItemByStreams(&src, 5, &rsrc, 1, std::nullopt, "r", nullptr, std::nullopt),
                 platform::RuntimeException);

    // MacBinary: header lengths must agree with the sources.
    zip::MacBinaryBlock hdr = zip::MacBinaryHeader::make(1, 0, "m", "TEXT", "ttxt", std::nullopt, std::nullopt, "");
    StringSource one("1");
    // The header was made for one data byte, but two are declared, so the add fails with the
    // generic storing error.
    EXPECT_EQ(a.AddItemByStreams(&one, 2, nullptr, 0, hdr, "bad", nullptr, std::nullopt), -2);
    EXPECT_EQ(a.ErrorMessage(), "An unexpected error occured while storing an item");
    // The leading slash of "/m.bin" is dropped from the stored raw path. The stored size is the
    // 128-byte header plus the one data byte padded to 128, which gives 256.
    const std::int32_t mb = a.AddItemByStreams(&one, 1, nullptr, 0, hdr, "/m.bin", nullptr, 0);
    EXPECT_EQ(mb, 1) << a.ErrorMessage();
    EXPECT_EQ(a.Entry(mb)->Size(), 256);
    EXPECT_EQ(a.Entry(mb)->RawPath(), "m.bin");

    // Two gigabytes or more are refused before anything is written.
    const auto before = a.startOfDirectory();
    // A data fork of 0x7FFFFFFF bytes is still under 2^31, but the 128-byte header and the padding
    // push the member over 2 GB. That is why the size check must count the encoded length.
    zip::MacBinaryBlock big = zip::MacBinaryHeader::make(0x7FFFFFFF, 0, "b", "", "", std::nullopt, std::nullopt, "");
    StringSource none("");
    EXPECT_EQ(a.AddItemByStreams(&none, 0x7FFFFFFF, nullptr, 0, big, "big", nullptr, std::nullopt), -2);
    EXPECT_EQ(a.ErrorMessage(), "The item is too large for a zip archive (2 GB or more)");
    // The too-large check runs before the source is opened, and the directory start has not moved,
    // so no byte was written.
    EXPECT_EQ(none.opened, 0);
    EXPECT_EQ(a.startOfDirectory(), before);
    ASSERT_TRUE(a.Close());
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");

    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false));
    // Only m.bin survives: each failed add above left no entry behind.
    EXPECT_EQ(r.EntryCount(), 1);
    zip::MacBinaryHeaderRef got;
    EXPECT_TRUE(r.Entry(1)->GetMacBinaryHeader(got));
    EXPECT_EQ(extracted(r, 1, dir, true), "1");
}

TEST(ZipWriting, LargeFileRefusedWithoutWriting) {
    ScratchFolder dir;
    { std::ofstream f(dir / "sparse", std::ios::binary); }
    // A sparse 3 GiB file uses no disk space but reports a size over the 2 GB limit.
    ASSERT_EQ(::truncate((dir / "sparse").c_str(), 3ll << 30), 0);
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    EXPECT_EQ(a.AddItemWithRawPath(dir / "sparse", "sparse", 0), -2);
    EXPECT_EQ(a.ErrorMessage(), "The item is too large for a zip archive (2 GB or more)");
    // CalcItemSize reports the same -2 for an item too large to store.
    EXPECT_EQ(a.CalcItemSize(dir / "sparse", 0), -2);
    EXPECT_EQ(a.EntryCount(), 0);
    EXPECT_TRUE(a.Close());
    // An archive under 200 bytes can hold no member data, so the refused file wrote nothing.
    EXPECT_LT(readFile(dir / "x.zip").size(), 200u);
}

// Closing an archive that has no entries still writes one central record, named "/".
TEST(ZipWriting, EmptyArchiveGetsTheRootEntry) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    ASSERT_TRUE(a.Close());
    const std::string z = readFile(dir / "x.zip");
    EXPECT_EQ(checkStructure(z), "");
    const auto recs = centralRecords(z);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "/");
}

TEST(ZipWriting, ReopenAndCloseKeepsEveryByte) {
    ScratchFolder dir;
    writeFile(dir / "a.txt", compressible(5000));
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        // The three names are plain ASCII with a folder, valid UTF-8, and a lone Latin-1 byte that
        // is not valid UTF-8.
        a.AddItemWithRawPath(dir / "a.txt", "dir/a.txt", 0);
        a.AddItemWithRawPath(dir / "a.txt", "caf\xC3\xA9.txt", 0);
        a.AddItemWithRawPath(dir / "a.txt", "latin\xE9.txt", 0);  // file-system bytes, not UTF-8
        ASSERT_TRUE(a.SetComment("the comment"));
        ASSERT_TRUE(a.Close());
    }
    const std::string first = readFile(dir / "x.zip");
    // Names beyond ASCII carry the UTF-8 flag in both headers.
    const auto recs = centralRecords(first);
    ASSERT_EQ(recs.size(), 3u);
    // Offset 8 of a central record is the general-purpose flag word. Bit 0x800, the UTF-8 mark, is
    // set only for the valid UTF-8 name; the Latin-1 name is stored raw, without the mark.
    EXPECT_EQ(rd16(recs[0].record, 8) & 0x800, 0);
    EXPECT_EQ(rd16(recs[1].record, 8) & 0x800, 0x800);
    EXPECT_EQ(rd16(recs[2].record, 8) & 0x800, 0);
    EXPECT_EQ(recs[2].name, "latin\xE9.txt");
    EXPECT_EQ(checkStructure(first), "");
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        EXPECT_EQ(a.Comment(), "the comment");
        ASSERT_TRUE(a.Close());
    }
    // Opening for writing and closing without a change must leave the file byte for byte as it
    // was.
    EXPECT_EQ(readFile(dir / "x.zip"), first);
    // Trailing bytes go at the next close.
    writeFile(dir / "y.zip", first + "junk");
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "y.zip", true));
    ASSERT_TRUE(a.Close());
    EXPECT_EQ(readFile(dir / "y.zip"), first);
}

TEST(ZipWriting, FinderArchiveKeptWhole) {
    ScratchFolder dir;
    Archive f;
    f.members.push_back(mem("doc.txt", "owner data", 8));
    f.members.push_back(mem("other.txt", compressible(3000), 8));
    f.members.push_back(mem("__MACOSX/", ""));
    // The folder and the companion carry a Unix extra field only in their central records.
    f.members.back().centralExtra = unixExtra(1000000000, 1000000000);
    f.members.push_back(mem("__MACOSX/._doc.txt", std::string(82, 'A') + "RSRC", 8));
    f.members.back().centralExtra = unixExtra(1000000000, 1000000000);
    const std::string original = f.build();
    writeFile(dir / "f.zip", original);
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "f.zip", true));
        // The reader recognises the ditto layout and hides the __MACOSX records as companions, so
        // only the two real files count as entries.
        EXPECT_TRUE(a.UsesAppleDittoFormat());
        EXPECT_EQ(a.EntryCount(), 2);
        ASSERT_TRUE(a.Close());
    }
    EXPECT_EQ(readFile(dir / "f.zip"), original);

    // Removing the other entry and compacting keeps the companion's bytes.
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "f.zip", true));
        // Removing other.txt leaves a gap before the companion, and Compact must move the
        // companion's bytes down with the rest.
        ASSERT_TRUE(a.RemoveEntry(2));
        ASSERT_TRUE(a.Compact()) << a.ErrorMessage();
        ASSERT_TRUE(a.Close());
    }
    const std::string z = readFile(dir / "f.zip");
    EXPECT_EQ(checkStructure(z), "");
    EXPECT_LT(z.size(), original.size());
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "f.zip", false));
    ASSERT_EQ(a.EntryCount(), 1);
    auto owner = a.Entry(1);
    ASSERT_TRUE(owner->companionEntry());
    EXPECT_EQ(owner->companionEntry()->RawPath(), "__MACOSX/._doc.txt");
    // Three central records remain after compaction: doc.txt, the __MACOSX/ folder and the
    // companion.
    EXPECT_EQ(centralRecords(z).size(), 3u);
    // Offset 42 of a central record holds its local header offset. Past the 30-byte fixed local
    // header comes the 18-byte name, which proves the record still points at the moved companion.
    const auto companionAt = owner->companionEntry()->recordUInt32(42);
    EXPECT_EQ(z.substr(companionAt + 30, 18), "__MACOSX/._doc.txt");
}

TEST(ZipWriting, MarkAndRollback) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    // Rollback with no mark set returns false.
    EXPECT_FALSE(a.Rollback());
    StringSource s1(compressible(10000));
    ASSERT_EQ(a.AddItemByStreams(&s1, 10000, nullptr, 0, std::nullopt, "keep", nullptr, std::nullopt), 1);
    a.Mark();
    // The directory start at the mark is where the dropped members' data began.
    const auto mark = a.startOfDirectory();
    StringSource s2(randomBytes(20000));
    ASSERT_EQ(a.AddItemByStreams(&s2, 20000, nullptr, 0, std::nullopt, "drop1", nullptr, std::nullopt), 2);
    // The same source feeds a second member, because Open rewinds it.
    ASSERT_EQ(a.AddItemByStreams(&s2, 20000, nullptr, 0, std::nullopt, "drop2", nullptr, std::nullopt), 3);
    EXPECT_TRUE(a.Rollback());
    // A second Rollback still returns true, and afterwards only the member added before the mark
    // remains.
    EXPECT_TRUE(a.Rollback());
    EXPECT_EQ(a.EntryCount(), 1);
    EXPECT_EQ(a.startOfDirectory(), mark);
    ASSERT_TRUE(a.Flush());
    // With nothing changed since the last flush, Flush succeeds without writing.
    EXPECT_TRUE(a.Flush());  // nothing changed: nothing written
    ASSERT_TRUE(a.Close());
    const std::string z = readFile(dir / "x.zip");
    EXPECT_EQ(checkStructure(z), "");
    // In the end record that closes the file (22 bytes with no comment), offset 16 holds the start
    // of the central directory. It equals the mark, so the directory overwrote the dropped data.
    EXPECT_EQ(rd32(z, z.size() - 22 + 16), mark);
}

TEST(ZipWriting, RemoveAndCompactMoveMembersDown) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    const std::vector<std::string> data = {randomBytes(5000, 1), compressible(40000), randomBytes(300, 2)};
    for (std::size_t i = 0; i < data.size(); ++i) {
        StringSource s(data[i]);
        ASSERT_GT(a.AddItemByStreams(&s, static_cast<std::int32_t>(data[i].size()), nullptr, 0, std::nullopt,
                                     "m" + std::to_string(i), nullptr, std::nullopt),
                  0);
    }
    // Entry indices start at 1, so index 0 throws out of bounds instead of returning false.
    EXPECT_THROW(a.RemoveEntry(0), platform::OutOfBoundsException);
    // The duplicate gets a new name but shares entry 3's data, so it becomes index 4 without
    // copying any bytes.
    const auto dupIndex = a.AddFakeDuplicate(a.Entry(3), "alias", std::nullopt, nullptr);
    ASSERT_EQ(dupIndex, 4) << a.ErrorMessage();
    ZipArchive other;
    ASSERT_TRUE(other.Open(dir / "other.zip", true));
    StringSource o("other");
    ASSERT_EQ(other.AddItemByStreams(&o, 5, nullptr, 0, std::nullopt, "o", nullptr, std::nullopt), 1);
    // An entry from another archive throws, and so does a null entry. Replacing an entry with
    // itself returns that same entry.
    EXPECT_THROW(a.ReplaceEntry(1, other.Entry(1)), platform::RuntimeException);
    EXPECT_THROW(a.ReplaceEntry(1, nullptr), platform::NilObjectException);
    EXPECT_EQ(a.ReplaceEntry(2, a.Entry(2)), a.Entry(2));
    EXPECT_EQ(a.EntryCount(), 4);
    ASSERT_TRUE(a.RemoveEntry(1));
    ASSERT_TRUE(a.Compact()) << a.ErrorMessage();
    // After removal and compaction, the first remaining member's local header sits at offset 0.
    EXPECT_EQ(a.Entry(1)->recordUInt32(42), 0u);
    // The alias still points at the same local header as the member it duplicates, so compaction
    // moved the shared data once and updated both records.
    EXPECT_EQ(a.Entry(3)->recordUInt32(42), a.Entry(2)->recordUInt32(42));
    ASSERT_TRUE(a.Compact());  // already gapless: nothing moves
    ASSERT_TRUE(a.Close());
    const std::string z = readFile(dir / "x.zip");
    EXPECT_EQ(checkStructure(z, true), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false));
    ASSERT_EQ(r.EntryCount(), 3);
    // m0 is gone, so the remaining members move down to indices 1 and 2, and the alias becomes 3.
    EXPECT_EQ(extracted(r, 1, dir), data[1]);
    EXPECT_EQ(extracted(r, 2, dir), data[2]);
    EXPECT_EQ(r.Entry(3)->RawPath(), "alias");
    EXPECT_EQ(extracted(r, 3, dir), data[2]);
}

TEST(ZipWriting, CompactionWritesDescriptorSizesIntoTheHeader) {
    ScratchFolder dir;
    Archive f;
    f.members.push_back(mem("gone", std::string(100, 'g'), 8));
    f.members.push_back(mem("dd", compressible(2000), 8));
    // Flag 8 marks a data descriptor, and the sizes in the local header are written as zero, as
    // when a tool streams its output.
    f.members.back().flags = 8;
    f.members.back().zeroLocalSizes = true;
    writeFile(dir / "x.zip", f.build());
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    ASSERT_TRUE(a.RemoveEntry(1));
    ASSERT_TRUE(a.Compact()) << a.ErrorMessage();
    ASSERT_TRUE(a.Close());
    const std::string z = readFile(dir / "x.zip");
    EXPECT_EQ(checkStructure(z), "");
    // Offset 6 of the first local header is its flag word. The moved member, now at offset 0, has
    // its descriptor bit cleared because compaction wrote the real sizes into its header.
    EXPECT_EQ(rd16(z, 6) & 8, 0);
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false));
    EXPECT_EQ(extracted(r, 1, dir), compressible(2000));
}

TEST(ZipWriting, CompactionStopsOnDamage) {
    const auto build = [](bool overlap) {
        Archive f;
        f.members.push_back(mem("a", std::string(100, 'a')));
        f.members.push_back(mem("b", std::string(100, 'b')));
        f.members.push_back(mem("c", std::string(100, 'c')));
        std::string z = f.build();
        if (overlap) {
            // The second member claims to run 50 bytes into the third.
            const std::size_t dir = rd32(z, z.size() - 22 + 16);
            // 131 + 18 is the compressed-size field of the second local header. dir + 47 is the
            // second central record when the first has a one-byte name and no extra field or
            // comment, and its offset 20 is the compressed size. Both are set to 150, that is 100
            // bytes plus 50 more that run into the third member.
            set32(z, 131 + 18, 150);
            set32(z, dir + 47 + 20, 150);
        } else {
            z[131] = 'X';  // the second local signature
        }
        return z;
    };
    for (const bool overlap : {true, false}) {
        SCOPED_TRACE(overlap);
        ScratchFolder dir;
        const std::string z = build(overlap);
        writeFile(dir / "x.zip", z);
        ZipArchive a;
        if (overlap) {
            // Members that overlap are refused when the archive opens.
            EXPECT_FALSE(a.Open(dir / "x.zip", true));
            EXPECT_EQ(a.ErrorMessage(), "Invalid zip file with overlapped components (possible zip bomb)");
            EXPECT_EQ(readFile(dir / "x.zip"), z);
            continue;
        }
        ASSERT_TRUE(a.Open(dir / "x.zip", true)) << a.ErrorMessage();
        ASSERT_TRUE(a.RemoveEntry(1));
        // With the second local signature broken, moving that member down fails. Compact reports
        // severe corruption instead of copying bytes it cannot vouch for.
        EXPECT_FALSE(a.Compact());
        EXPECT_NE(a.ErrorMessage().find("severely corrupted"), std::string::npos) << a.ErrorMessage();
        // Nothing moved.
        EXPECT_EQ(readFile(dir / "x.zip"), z);
    }
}

TEST(ZipWriting, ReadOnlyArchiveRefusesEveryChange) {
    ScratchFolder dir;
    Archive f;
    f.members.push_back(mem("a", "data"));
    const std::string z = f.build();
    writeFile(dir / "x.zip", z);
    writeFile(dir / "item", "item");
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", false));
    StringSource s("x");
    // Each operation returns its failure value (0, false or a null entry), and every one must set
    // the read-only message.
    const std::vector<std::pair<std::string, std::function<bool()>>> ops = {
        {"AddItemWithRawPath", [&] { return a.AddItemWithRawPath(dir / "item", "item", 0) == 0; }},
        {"AddItemToRoot", [&] { return a.AddItemToRoot(dir / "item", 0) == 0; }},
        {"AddItemByStreams",
         [&] { return a.AddItemByStreams(&s, 1, nullptr, 0, std::nullopt, "s", nullptr, std::nullopt) == 0; }},
        {"AddFolderContents", [&] { return !a.AddFolderContents(dir.path(), "", 0, false); }},
        {"AddFakeDuplicate", [&] { return a.AddFakeDuplicate(a.Entry(1), "d", std::nullopt, nullptr) == 0; }},
        {"Flush", [&] { return !a.Flush(); }},
        {"Compact", [&] { return !a.Compact(); }},
        {"RemoveEntry", [&] { return !a.RemoveEntry(1); }},
        {"ReplaceEntry", [&] { return a.ReplaceEntry(1, a.Entry(1)) == nullptr; }},
        {"SetComment", [&] { return !a.SetComment("c"); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(op());
        EXPECT_EQ(a.ErrorMessage(), "Archive was opened read-only");
    }
    // CalcItemSize reads only the source file, so it still works on a read-only archive: "item" is
    // 4 bytes.
    EXPECT_EQ(a.CalcItemSize(dir / "item", 0), 4);
    EXPECT_FALSE(a.IsWritable());
    // An entry changed in memory is still never written to a read-only archive.
    a.Entry(1)->SetComment("changed");
    // Close fails and the file stays unchanged, even though an entry was changed in memory.
    EXPECT_FALSE(a.Close());
    EXPECT_EQ(readFile(dir / "x.zip"), z);
}

TEST(ZipWriting, DiskFullIsSeen) {
    ScratchFolder dir;
    writeFile(dir / "big", randomBytes(3 << 20));
    // Ignoring SIGXFSZ makes a write beyond RLIMIT_FSIZE fail with an error instead of killing the
    // test process.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    writeFile(dir / "small", "small");
    // The small member is added before the limit is set, so it is fully written.
    ASSERT_EQ(a.AddItemWithRawPath(dir / "small", "small", 0), 1);
    rlimit lim = saved;
    // A 1 MiB limit against 3 MiB of random, incompressible bytes makes the write fail partway
    // through the member.
    lim.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const std::int32_t r = a.AddItemWithRawPath(dir / "big", "big", 0);
    const std::string message = a.ErrorMessage();
    // The directory of the one entry still fits under the limit.
    const bool closed = a.Close();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the signal handler are restored before any expectation is checked, so a
    // failing check cannot leave the rest of the run capped.
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(r, -2);
    EXPECT_EQ(message, "Write error, the archived item may be corrupted");
    // The failed member is dropped, and the directory of the one remaining entry still fits, so
    // Close succeeds with a sound archive.
    EXPECT_TRUE(closed) << a.ErrorMessage();
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");

    // A directory that does not fit makes Close fail.
    ZipArchive b;
    ASSERT_TRUE(b.Open(dir / "y.zip", true));
    ASSERT_EQ(b.AddItemWithRawPath(dir / "small", "small", 0), 1);
    // Ten bytes past the directory start cannot hold even one central record plus the end record,
    // so writing the directory must fail.
    lim.rlim_cur = static_cast<rlim_t>(b.startOfDirectory() + 10);
    // The handler was restored above, so it is ignored again for the second limit.
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const bool closedB = b.Close();
    const std::string messageB = b.ErrorMessage();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_FALSE(closedB);
    EXPECT_EQ(messageB, "File write error (disk full?)");
}

TEST(ZipWriting, TooManyEntriesAreRefused) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    // A null source with size 0 makes an empty member, which lets the test reach the 16-bit entry
    // limit of 65535 quickly.
    for (int i = 1; i <= 65535; ++i)
        ASSERT_EQ(a.AddItemByStreams(nullptr, 0, nullptr, 0, std::nullopt, std::to_string(i), nullptr, std::nullopt),
                  i);
    // The 65536th add returns -2 with the count message, while AddFakeDuplicate reports the same
    // limit as -1.
    EXPECT_EQ(a.AddItemByStreams(nullptr, 0, nullptr, 0, std::nullopt, "one more", nullptr, std::nullopt), -2);
    EXPECT_EQ(a.ErrorMessage(), "A zip archive holds at most 65535 entries");
    EXPECT_EQ(a.AddFakeDuplicate(a.Entry(1), "dup", std::nullopt, nullptr), -1);
    ASSERT_TRUE(a.Close());
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false));
    EXPECT_EQ(r.EntryCount(), 65535);
}

TEST(ZipWriting, FakeDuplicates) {
    ScratchFolder dir;
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    for (int i = 1; i <= 5; ++i) {
        StringSource s("member " + std::to_string(i));
        // Each name "member i" is 8 bytes long, and every member gets the time value 1500000000.
        ASSERT_EQ(a.AddItemByStreams(&s, 8, nullptr, 0, std::nullopt, "m" + std::to_string(i), nullptr, 1500000000), i);
    }
    // A null entry gives 0 and a message, not an exception.
    EXPECT_EQ(a.AddFakeDuplicate(nullptr, "x", std::nullopt, nullptr), 0);
    EXPECT_EQ(a.ErrorMessage(), "no entry reference given");
    ASSERT_EQ(a.AddFakeDuplicate(a.Entry(3), "/copy of m3", std::nullopt, nullptr), 6);
    // In the central record, flag word 8 means only the data-descriptor bit is set, as written for
    // these streamed members. Unlike AddItemByStreams, the duplicate keeps the leading slash of
    // its name.
    EXPECT_EQ(a.Entry(6)->recordUInt16(8), 8);
    // The UTF-8 mark is the shared header's, whatever the new name.
    ASSERT_EQ(a.AddFakeDuplicate(a.Entry(3), "\xC3\xA9", std::nullopt, nullptr), 7);
    // A UTF-8 name still gets no 0x800 bit, because the flags come from the shared member.
    EXPECT_EQ(a.Entry(7)->recordUInt16(8), 8);
    // After entry 7 is removed, the next duplicate takes index 7 again.
    ASSERT_TRUE(a.RemoveEntry(7));
    // Offset 12 is the modification time; a duplicate given no time copies it from the original.
    EXPECT_EQ(a.Entry(6)->recordUInt16(12), a.Entry(3)->recordUInt16(12));
    // A field longer than the original's: the record follows the field.
    auto longer = a.MakeZipExtraField("TEXT", "ttxt", "a name");
    // A different time value changes the date field at offset 14, which the read-back compares
    // with entry 3's.
    ASSERT_EQ(a.AddFakeDuplicate(a.Entry(3), "second", 1000000000, longer), 7);
    ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    const std::string z = readFile(dir / "x.zip");
    EXPECT_EQ(checkStructure(z, true), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false)) << r.ErrorMessage();
    ASSERT_EQ(r.EntryCount(), 7);
    EXPECT_EQ(r.Entry(6)->RawPath(), "/copy of m3");
    EXPECT_EQ(r.Entry(6)->recordUInt16(8) & 8, 8);
    EXPECT_EQ(extracted(r, 7, dir), "member 3");
    EXPECT_NE(r.Entry(7)->recordUInt16(14), r.Entry(3)->recordUInt16(14));
}

namespace {

struct Recorder : zip::ZipProgressNotifier {
    // next logs each item announced by NextItem, and errors logs "item: message" for each
    // ItemError.
    std::vector<std::string> next, errors;
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    // A value of 0 disables stopping; otherwise the walk is aborted when the item count reaches
    // this number.
    std::size_t stopAtItem = 0;
    bool stopInEntry = false;
    bool skipErrors = false;
    void EntryProgress(zip::ZipEntry&, std::int32_t total, std::int32_t done, bool& abort) override {
        progress.emplace_back(total, done);
        if (stopInEntry) abort = true;
    }
    void ItemError(const std::string& item, std::int32_t, const std::string& message, bool& abort) override {
        errors.push_back(item + ": " + message);
        // Every error aborts the walk unless skipErrors is set.
        abort = !skipErrors;
    }
    void NextItem(const std::string& item, bool& abort) override {
        next.push_back(item);
        if (stopAtItem && next.size() == stopAtItem) abort = true;
    }
};

// Stores the folder `tree` with a monitor that lets the walk go on past every
// failure; the archive's structure is checked once it is closed.
std::vector<std::string> storePassingOverFailures(const std::string& tree, const std::string& archive, Recorder& rec) {
    ZipArchive a;
    rec.skipErrors = true;
    a.SetProgressMonitor(&rec);
    EXPECT_TRUE(a.Open(archive, true));
    EXPECT_TRUE(a.AddFolderContents(tree, "", 0, false));
    // The raw paths are taken before Close, while the archive is still open.
    std::vector<std::string> stored = a.AllEntriesAsRawPaths();
    EXPECT_TRUE(a.Close());
    EXPECT_EQ(checkStructure(readFile(archive)), "");
    return stored;
}

}  // namespace

TEST(ZipWriting, FolderWalks) {
    ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree/empty").c_str(), 0755), 0);
    writeFile(dir / "tree/a.txt", "aaa");
    writeFile(dir / "tree/sub/b.txt", "bb");
    writeFile(dir / "outside", "secret");
    // A symlink in the tree points at a file outside it.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/link").c_str()), 0);
    // "docs" and "docs/" must both give the prefix "docs/", and an empty prefix adds none.
    for (const std::string& prefix : {std::string("docs"), std::string("docs/"), std::string()}) {
        SCOPED_TRACE(prefix);
        ScratchFolder out;
        ZipArchive a;
        ASSERT_TRUE(a.Open(out / "x.zip", true));
        // 3 + 2 = 5: without following links, the symlink and the empty folder add nothing.
        EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), 5);
        ASSERT_TRUE(a.AddFolderContents(dir / "tree", prefix, 0, false)) << a.ErrorMessage();
        const std::string p = prefix.empty() ? "" : "docs/";
        // Neither the empty folder nor the unfollowed link produces an entry.
        EXPECT_EQ(a.AllEntriesAsRawPaths(), (std::vector<std::string>{p + "a.txt", p + "sub/b.txt"}));
        // The search starts at the given index: from 1 it finds entry 2, from 3 it finds nothing
        // and returns 0, and index 0 throws.
        EXPECT_EQ(a.EntryIdxByRawPath(p + "sub/b.txt", 1), 2);
        EXPECT_EQ(a.EntryIdxByRawPath(p + "sub/b.txt", 3), 0);
        EXPECT_THROW(a.EntryIdxByRawPath("x", 0), platform::OutOfBoundsException);
        ASSERT_TRUE(a.Close());
        EXPECT_EQ(checkStructure(readFile(out / "x.zip")), "");
    }
    // Following links stores the target under its own name.
    {
        ScratchFolder out;
        ZipArchive a;
        ASSERT_TRUE(a.Open(out / "x.zip", true));
        ASSERT_TRUE(a.AddFolderContents(dir / "tree", "", 0, true));
        // The followed link is stored as "outside", sorted between a.txt and sub/b.txt.
        EXPECT_EQ(a.AllEntriesAsRawPaths(), (std::vector<std::string>{"a.txt", "outside", "sub/b.txt"}));
    }
    // The archive inside the folder it stores is never added.
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "tree/self.zip", true));
        ASSERT_TRUE(a.AddFolderContents(dir / "tree", "", 0, false)) << a.ErrorMessage();
        // Only a.txt and sub/b.txt are stored; the archive being written is skipped.
        EXPECT_EQ(a.EntryCount(), 2);
        ASSERT_TRUE(a.Close());
        ::unlink((dir / "tree/self.zip").c_str());
    }
    // A monitor stopping at the second file; one stopping the first member.
    {
        ScratchFolder out;
        ZipArchive a;
        Recorder rec;
        // The walk aborts when the second item is announced, so only a.txt is stored. Its progress
        // is reported at 0 and at 3 of its 3 bytes.
        rec.stopAtItem = 2;
        a.SetProgressMonitor(&rec);
        ASSERT_TRUE(a.Open(out / "x.zip", true));
        EXPECT_FALSE(a.AddFolderContents(dir / "tree", "", 0, false));
        EXPECT_EQ(a.EntryCount(), 1);
        EXPECT_EQ(rec.progress, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 0}, {3, 3}}));
        rec.stopAtItem = 0;
        // Aborting inside each member's progress leaves the entry count at 1 and "Aborted" as the
        // message. With skipErrors set, AddFolderContents still returns true, and two errors are
        // reported.
        rec.stopInEntry = true;
        rec.skipErrors = true;
        EXPECT_TRUE(a.AddFolderContents(dir / "tree", "", 0, false));
        EXPECT_EQ(a.ErrorMessage(), "Aborted");
        EXPECT_EQ(rec.errors.size(), 2u);
        EXPECT_EQ(a.EntryCount(), 1);
        ASSERT_TRUE(a.Close());
        EXPECT_EQ(checkStructure(readFile(out / "x.zip")), "");
    }
}

TEST(ZipWriting, AFolderDeeperThanTheDescriptorLimitIsStoredWhole) {
    ScratchFolder dir;
    // 80 nested folders, each holding a one-byte file f.
    constexpr int kDepth = 80;
    std::string level = dir / "tree", stored;
    ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
    std::vector<std::string> want;
    for (int i = 0; i < kDepth; ++i) {
        level += "/d";
        stored += "d/";
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
        writeFile(level + "/f", "x");
        want.push_back(stored + "f");
    }
    ScratchFolder out;
    ZipArchive a;
    ASSERT_TRUE(a.Open(out / "x.zip", true));
    {
        // Fewer descriptors than the tree has levels.
        coretest::DescriptorLimit limit(kDepth / 4);
        // The limit must take effect, or the test would not show that the walk holds fewer
        // descriptors than the tree is deep.
        ASSERT_TRUE(limit.ok());
        // 80 one-byte files give a size of 80.
        EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), kDepth) << a.ErrorMessage();
        ASSERT_TRUE(a.AddFolderContents(dir / "tree", "", 0, false)) << a.ErrorMessage();
    }
    // At each level the file comes before the deeper folder's contents, so the paths run d/f,
    // d/d/f and so on.
    EXPECT_EQ(a.AllEntriesAsRawPaths(), want);
    ASSERT_TRUE(a.Close());
    EXPECT_EQ(checkStructure(readFile(out / "x.zip")), "");
}

TEST(ZipWriting, AFolderThatCannotBeOpenedIsAnItemErrorLikeAFile) {
    ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree/locked").c_str(), 0755), 0);
    for (const char* f : {"tree/a.txt", "tree/shut.txt", "tree/z.txt", "tree/locked/x"}) writeFile(dir / f, "x");
    // Mode 0 makes the folder unreadable; the next line does the same to a file.
    ASSERT_EQ(::chmod((dir / "tree/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "tree/shut.txt").c_str(), 0), 0);
    PermissionsBind bind;
    ASSERT_TRUE(bind.active());
    // Without a monitor the first failure stops the walk.
    {
        ScratchFolder out;
        ZipArchive a;
        ASSERT_TRUE(a.Open(out / "x.zip", true));
        // Without a monitor the walk stops at the first failure, and the size calculation gives
        // -1.
        EXPECT_FALSE(a.AddFolderContents(dir / "tree", "", 0, false));
        EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), -1);
    }
    // A monitor that lets the walk go on is asked about each, and the walk
    // goes on past the folder as past the file.
    ScratchFolder out;
    Recorder rec;
    // Both the unreadable file and the locked folder are passed over, so only a.txt and z.txt are
    // stored.
    EXPECT_EQ(storePassingOverFailures(dir / "tree", out / "x.zip", rec), (std::vector<std::string>{"a.txt", "z.txt"}));
    ASSERT_EQ(rec.errors.size(), 2u);
    EXPECT_NE(rec.errors[0].find("shut.txt"), std::string::npos) << rec.errors[0];
    // A folder failure is reported with the folder's full path and its own message.
    EXPECT_EQ(rec.errors[1], dir / "tree/locked" + ": The folder could not be opened");
}

TEST(ZipWriting, MacBinaryModesAndPermissions) {
    ScratchFolder dir;
    writeFile(dir / "doc", std::string(1000, 'd'));
    {
        // Gives doc a 200-byte resource fork next to its 1000-byte data fork.
        platform::ResourceForkOutput fork;
        ASSERT_EQ(fork.open(dir / "doc"), 0);
        std::size_t moved = 0;
        ASSERT_EQ(fork.write(std::string(200, 'R').data(), 200, moved), 0);
        ASSERT_EQ(fork.close(), 0);
    }
    writeFile(dir / "plain", "plain");
    ::chmod((dir / "plain").c_str(), 0644);
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    // Never counts only the 1000-byte data fork.
    EXPECT_EQ(a.CalcItemSize(dir / "doc", ZipArchive::MacBinaryNever()), 1000);
    // Smart encodes doc because it has a resource fork: 128 header + 1000 padded to 1024 + 200
    // padded to 256 = 1408.
    EXPECT_EQ(a.CalcItemSize(dir / "doc", ZipArchive::MacBinarySmart()), 128 + 1024 + 256);
    // Smart leaves a file without a resource fork as plain data: 5 bytes.
    EXPECT_EQ(a.CalcItemSize(dir / "plain", ZipArchive::MacBinarySmart()), 5);
    // Always wraps even plain: 128 header + 5 padded to 128 = 256.
    EXPECT_EQ(a.CalcItemSize(dir / "plain", ZipArchive::MacBinaryAlways()), 256);
    ASSERT_EQ(a.AddItemToRoot(dir / "doc", ZipArchive::MacBinarySmart()), 1) << a.ErrorMessage();
    // The option affects members added after it, so doc keeps the default attributes and plain
    // gets Unix ones.
    a.PreserveUnixPermissions(true);
    ASSERT_EQ(a.AddItemToRoot(dir / "plain", ZipArchive::MacBinarySmart()), 2);
    // Host 3 is Unix, and the high 16 bits of the external attributes hold the mode: S_IFREG
    // (0x8000) | 0644 (0x1A4) = 0x81A4.
    EXPECT_EQ(a.Entry(2)->OSMadeBy(), 3);
    EXPECT_EQ(static_cast<std::uint32_t>(a.Entry(2)->ExternalFileAttributes()) >> 16, 0x81A4u);
    // A folder is stored as a directory entry of size 0; with Always it becomes a 128-byte header
    // with no forks.
    ASSERT_EQ(a.AddItemToRoot(dir.path(), ZipArchive::MacBinaryNever()), 3);
    EXPECT_TRUE(a.Entry(3)->IsDirectory());
    EXPECT_EQ(a.Entry(3)->Size(), 0);
    ASSERT_EQ(a.AddItemToRoot(dir.path(), ZipArchive::MacBinaryAlways()), 4);
    EXPECT_EQ(a.Entry(4)->Size(), 128);
    ASSERT_TRUE(a.Close());
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");

    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false));
    EXPECT_EQ(r.Entry(1)->Size(), 128 + 1024 + 256);
    ScratchFolder out;
    // Decoding restores the 1000-byte data fork and the 200-byte resource fork.
    ASSERT_TRUE(r.Entry(1)->Extract(out / "doc", true, false)) << r.Entry(1)->ErrorMessage();
    EXPECT_EQ(readFile(out / "doc"), std::string(1000, 'd'));
    platform::ResourceForkInput in;
    ASSERT_EQ(in.open(out / "doc"), 0);
    EXPECT_EQ(in.length(), 200);
}

TEST(ZipWriting, PathsAndOptions) {
    ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "f").c_str(), 0755), 0);
    writeFile(dir / "f/x", "");
    // RawPath gives the path relative to the base. It is empty when the item is the base itself or
    // lies outside it.
    EXPECT_EQ(ZipArchive::RawPath(dir.path(), dir / "f/x"), "f/x");
    EXPECT_EQ(ZipArchive::RawPath(dir.path(), dir.path()), "");
    EXPECT_EQ(ZipArchive::RawPath(dir / "f/x", dir / "f/x"), "");
    EXPECT_EQ(ZipArchive::RawPath(dir / "f", dir.path()), "");
    // Inside each component, '/' and '\' become '-'. Components are joined with '/', so an empty
    // one gives "//".
    EXPECT_EQ(ZipArchive::RawPath(std::vector<std::string>{"a/b", "", "c\\d"}), "a-b//c-d");
    EXPECT_EQ(ZipArchive::RawPath(std::vector<std::string>{}), "");
    // A name containing '/' is invalid; an empty name is accepted.
    EXPECT_FALSE(ZipArchive::IsValidName("a/b"));
    EXPECT_TRUE(ZipArchive::IsValidName(""));
    EXPECT_TRUE(ZipArchive::IsValidName("a-b"));
    ZipArchive a;
    EXPECT_EQ(ZipArchive::Version(), 1.3);
    EXPECT_EQ(a.DefaultOSMadeBy(), 0);
    EXPECT_FALSE(a.PreservingUnixPermissions());
    // Looking up an entry in an archive that was never opened throws.
    EXPECT_THROW(a.EntryIdxByRawPath("x", 1), platform::RuntimeException);
    EXPECT_TRUE(a.AllEntriesAsRawPaths().empty());
    // An empty path encodes as "/", and repeated leading slashes collapse into one.
    EXPECT_EQ(a.z_pathToEncName(""), "/");
    EXPECT_EQ(a.z_pathToEncName("/"), "/");
    EXPECT_EQ(a.z_pathToEncName("//x"), "/x");
    std::int32_t mode = 0;
    // The mode includes the file-type bits, so S_ISDIR holds for a folder. A path that does not
    // exist returns false.
    EXPECT_TRUE(ZipArchive::GetUnixPermissions(dir / "f", mode));
    EXPECT_TRUE(S_ISDIR(static_cast<mode_t>(mode)));
    EXPECT_FALSE(ZipArchive::GetUnixPermissions(dir / "none", mode));
    EXPECT_FALSE(a.IsWritable());
}

TEST(ZipWriting, WalkFailuresStopOrSkip) {
    ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree/only-empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree/only-empty/empty").c_str(), 0755), 0);
    writeFile(dir / "tree/a.txt", "a");
    writeFile(dir / "tree/c.txt", "c");
    { std::ofstream f(dir / "tree/b.big", std::ios::binary); }
    // A sparse 3 GiB file sorts between a.txt and c.txt.
    ASSERT_EQ(::truncate((dir / "tree/b.big").c_str(), 3ll << 30), 0);

    // A folder holding nothing but an empty folder adds nothing.
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "e.zip", true));
        // A folder that holds only an empty folder adds no entries and still succeeds.
        EXPECT_TRUE(a.AddFolderContents(dir / "tree/only-empty", "", 0, false));
        EXPECT_EQ(a.EntryCount(), 0);
    }
    // Without a monitor the first failure stops the walk; what was stored stays.
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        // The walk stops at b.big, so a.txt is stored and c.txt is never reached.
        EXPECT_FALSE(a.AddFolderContents(dir / "tree", "", 0, false));
        EXPECT_EQ(a.ErrorMessage(), "The item is too large for a zip archive (2 GB or more)");
        EXPECT_EQ(a.AllEntriesAsRawPaths(), std::vector<std::string>{"a.txt"});
        // The folder holding b.big is too large to count, so the size is -1.
        EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), -1);
        ASSERT_TRUE(a.Close());
    }
    // A monitor that lets the walk go on skips the file.
    {
        Recorder rec;
        // With errors skipped, b.big is the only item reported, and c.txt is stored after it.
        EXPECT_EQ(storePassingOverFailures(dir / "tree", dir / "y.zip", rec),
                  (std::vector<std::string>{"a.txt", "c.txt"}));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_NE(rec.errors[0].find("b.big"), std::string::npos);
    }
    // Sizes: two files of 1.5 GB make a folder too large to count.
    ::unlink((dir / "tree/b.big").c_str());
    for (const char* n : {"tree/h1", "tree/h2"}) {
        { std::ofstream f(dir / n, std::ios::binary); }
        // Two sparse files of 1536 MiB each make 3 GiB, over the 2 GB limit, so the size is -1.
        ASSERT_EQ(::truncate((dir / n).c_str(), 1536ll << 20), 0);
    }
    ZipArchive a;
    EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), -1);
    ::unlink((dir / "tree/h2").c_str());
    // With one of them removed, the size is 1536 MiB plus the two one-byte files, since empty
    // folders add nothing.
    EXPECT_EQ(a.CalcFolderSize(dir / "tree", false, 0), (1536 << 20) + 2);
}
