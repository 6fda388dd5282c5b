// Opening archives and reading their central directory.
#include "zip/ZipArchive.h"

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "platform/system/RuntimeExceptions.h"
#include "zip/ZipEntry.h"

using namespace ziptest;
using zip::ZipArchive;

namespace {

// Two members in this order, which the tests find as entries 1 and 2.
Archive twoFiles() {
    Archive a;
    a.members.push_back(mem("a.txt", "alpha"));
    a.members.push_back(mem("dir/b.txt", std::string(1000, 'b'), 8));
    return a;
}

struct OpenFailure {
    const char* label;
    std::string bytes;
    const char* message;
};

// Finds the last end-record signature, reads the little-endian directory offset stored 16 bytes
// in, and overwrites one byte of the central record at that offset plus recordOffsetFromDir; field
// 6 is the version needed to extract.
std::string withCentralByte(std::string z, std::size_t recordOffsetFromDir, std::size_t field, char v) {
    // The directory offset is in the end record, 16 bytes past its start.
    const std::size_t end = z.rfind(std::string("PK\x05\x06", 4));
    const auto* p = reinterpret_cast<const unsigned char*>(z.data() + end + 16);
    const std::size_t dir = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::size_t>(p[3]) << 24);
    z[dir + recordOffsetFromDir + field] = v;
    return z;
}

// Writes a little-endian value into the last end record: 4 and 6 are disk numbers, 8 and 10 the
// entry counts on this disk and in all, and 12 starts the directory size.
std::string withEndField16(std::string z, std::size_t field, std::uint16_t v) {
    const std::size_t end = z.rfind(std::string("PK\x05\x06", 4));
    set16(z, end + field, v);
    return z;
}

// Builds the value from the highest byte down, so the bytes are read little-endian.
std::uint32_t le32At(const std::string& s, std::size_t off) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[off + static_cast<std::size_t>(i)]);
    return v;
}

// The archive as a Zip64 writer leaves it: the Zip64 end record and its
// locator before the classic end record, whose fields hold the markers
// (all bits set) when `marked`, and the members' records asking for
// version 4.5.
std::string asZip64(const Archive& a, bool marked) {
    std::string z = a.build();
    const std::size_t end = z.rfind(std::string("PK\x05\x06", 4));
    std::string endRecord = z.substr(end);
    std::string zip64End, locator;
    // 56 bytes in all: signature, the size 44 as 8 bytes, two versions of 45, two disk numbers,
    // then the two entry counts and the directory size and offset at 8 bytes each; 56 less the 12
    // of signature and size leaves 44.
    put32(zip64End, 0x06064B50);
    put32(zip64End, 44);  // the size of what follows, as a 64-bit field
    put32(zip64End, 0);
    put16(zip64End, 45);
    put16(zip64End, 45);
    put32(zip64End, 0);
    put32(zip64End, 0);
    for (int i = 0; i < 2; ++i) {
        put32(zip64End, static_cast<std::uint32_t>(a.members.size()));
        put32(zip64End, 0);
    }
    put32(zip64End, le32At(endRecord, 12));
    put32(zip64End, 0);
    put32(zip64End, le32At(endRecord, 16));
    put32(zip64End, 0);
    // Locator: signature, disk 0, the 64-bit offset of the Zip64 end record, which now sits where
    // the classic record was, and one disk in all.
    put32(locator, 0x07064B50);
    put32(locator, 0);
    put32(locator, static_cast<std::uint32_t>(end));
    put32(locator, 0);
    put32(locator, 1);
    if (marked) {
        set16(endRecord, 8, 0xFFFF);
        set16(endRecord, 10, 0xFFFF);
        set32(endRecord, 12, 0xFFFFFFFF);
        set32(endRecord, 16, 0xFFFFFFFF);
    }
    z = z.substr(0, end) + zip64End + locator + endRecord;
    // When marked, the classic record no longer gives the directory offset and the version byte is
    // left alone; otherwise the first central record asks for 45.
    const std::size_t dir = le32At(endRecord, 16) == 0xFFFFFFFF ? std::string::npos : le32At(endRecord, 16);
    if (dir != std::string::npos) z[dir + 6] = 45;
    return z;
}

}  // namespace

TEST(ZipArchiveOpen, Zip64ArchivesAreNamedAsSuch) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        ScratchFolder dir;
        writeFile(dir / "x.zip", asZip64(twoFiles(), marked));
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(dir / "x.zip", false));
        EXPECT_EQ(archive.ErrorMessage(), "The archive uses the Zip64 format, which this program doesn't read");
    }
}

TEST(ZipArchiveOpen, RefusesDamagedArchivesWithTheirMessage) {
    const std::string good = twoFiles().build();
    Archive sfx = twoFiles();
    sfx.prefix = "MZ self-extractor stub";
    // A prefix before the first member is refused like an empty file, and so is a file that starts
    // with the end record; dropping the last 22 bytes removes an end record that has no comment,
    // and 900 announced entries cannot fit the directory.
    const std::vector<OpenFailure> cases = {
        {"empty file", "", "File does not appear to by a Zip file ('PK' header missing)"},
        {"self-extracting", sfx.build(), "File does not appear to by a Zip file ('PK' header missing)"},
        {"end record only", good.substr(good.rfind(std::string("PK\x05\x06", 4))),
         "File does not appear to by a Zip file ('PK' header missing)"},
        {"short file", std::string("PK\x03\x04", 4) + "xyz",
         "Central Directory not found; probably a damaged Zip file"},
        {"no end record", good.substr(0, good.size() - 22), "Central Directory not found; probably a damaged Zip file"},
        {"second disk", withEndField16(good, 4, 1),
         "This is part of a multi-segment archive, which is not supported by the ZipArchive class"},
        {"directory on other disk", withEndField16(good, 6, 1),
         "This is part of a multi-segment archive, which is not supported by the ZipArchive class"},
        {"counts differ", withEndField16(good, 8, 1),
         "This is part of a multi-segment archive, which is not supported by the ZipArchive class"},
        {"directory too small", withEndField16(withEndField16(good, 8, 900), 10, 900),
         "Central Directory is corrupted."},
        {"record signature", withCentralByte(good, 0, 0, 'X'), "Central Directory is corrupted"},
        {"version 2.1", withCentralByte(good, 0, 6, 21),
         "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)"},
        {"directory past the end", withEndField16(good, 12, 0xFFF0), "Central Directory is corrupted"},
    };
    // After each failure the archive is not open, and EntryCount throws.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder dir;
        writeFile(dir / "x.zip", c.bytes);
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(dir / "x.zip", false));
        EXPECT_EQ(archive.ErrorMessage(), c.message);
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_THROW(archive.EntryCount(), platform::RuntimeException);
    }
}

TEST(ZipArchiveOpen, FileProblemsAndMisuse) {
    ScratchFolder dir;
    ZipArchive archive;
    // An empty optional gives its own message.
    EXPECT_FALSE(archive.Open(std::nullopt, false));
    EXPECT_EQ(archive.ErrorMessage(), "No file specified");
    EXPECT_FALSE(archive.Open(dir / "missing.zip", false));
    EXPECT_EQ(archive.ErrorMessage(), "Opening the archive file failed");
    EXPECT_FALSE(archive.Open(dir.path(), false));  // a folder is no archive
    EXPECT_EQ(archive.ErrorMessage(), "Opening the archive file failed");

    writeFile(dir / "ok.zip", twoFiles().build());
    ASSERT_TRUE(archive.Open(dir / "ok.zip", false)) << archive.ErrorMessage();
    EXPECT_EQ(archive.ErrorMessage(), "");
    // Opening again while open fails, yet the open archive and its entries remain.
    EXPECT_FALSE(archive.Open(dir / "ok.zip", false));
    EXPECT_EQ(archive.ErrorMessage(), "Unexpected error (exception)");
    EXPECT_EQ(archive.EntryCount(), 2);  // the open archive is left as it was
    // Entries are numbered from 1, so with two entries both 0 and 3 are out of range.
    EXPECT_THROW(archive.Entry(0), platform::OutOfBoundsException);
    EXPECT_THROW(archive.Entry(3), platform::OutOfBoundsException);
    EXPECT_TRUE(archive.Close());
    // A second Close succeeds too.
    EXPECT_TRUE(archive.Close());
    EXPECT_THROW(archive.Entry(1), platform::RuntimeException);
}

TEST(ZipArchiveOpen, ReadsEntriesInDirectoryOrder) {
    ScratchFolder dir;
    Archive a = twoFiles();
    a.members[0].comment = "first comment";
    a.comment = "archive comment";
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false)) << archive.ErrorMessage();
    ASSERT_EQ(archive.EntryCount(), 2);
    // Entries come in directory order from 1, each with its own comment.
    EXPECT_EQ(archive.Entry(1)->RawPath(), "a.txt");
    EXPECT_EQ(archive.Entry(1)->Comment(), "first comment");
    EXPECT_EQ(archive.Entry(2)->RawPath(), "dir/b.txt");
    EXPECT_EQ(archive.Entry(2)->Comment(), "");  // no comment after one with a comment
    EXPECT_EQ(archive.Comment(), "archive comment");
    // Opened with false, the archive is not writable.
    EXPECT_FALSE(archive.IsWritable());
}

TEST(ZipArchiveOpen, EndRecordScanLimits) {
    ScratchFolder dir;
    {
        Archive a = twoFiles();
        // 65535 is the longest comment a 16-bit length allows, and it is read whole.
        a.comment = std::string(65535, 'c');
        writeFile(dir / "long.zip", a.build());
        ZipArchive archive;
        EXPECT_TRUE(archive.Open(dir / "long.zip", false)) << archive.ErrorMessage();
        EXPECT_EQ(archive.Comment().size(), 65535u);
    }
    {
        // Garbage after the comment pushes the record out of the scanned span.
        std::string z = twoFiles().build() + std::string(65561, 'g');
        writeFile(dir / "far.zip", z);
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(dir / "far.zip", false));
        EXPECT_EQ(archive.ErrorMessage(), "Central Directory not found; probably a damaged Zip file");
    }
    {
        // A signature inside the comment, nearer to the end, is taken instead
        // (here: an end record announcing no entries).
        Archive a = twoFiles();
        // 22 bytes: the end-record signature and 18 zero bytes, so counts, size and offset are all
        // 0.
        std::string fake;
        put32(fake, 0x06054B50);
        fake += std::string(18, '\0');
        a.comment = "xx" + fake;
        writeFile(dir / "fake.zip", a.build());
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "fake.zip", false)) << archive.ErrorMessage();
        EXPECT_EQ(archive.EntryCount(), 0);
    }
}

TEST(ZipArchiveOpen, EmptyDirectoryAndExtraRecords) {
    ScratchFolder dir;
    {
        Archive a;
        a.members.push_back(mem("x", "1"));
        std::string z = a.build();
        // An end record with 0 records and a directory of 0 bytes.
        const std::size_t end = z.rfind(std::string("PK\x05\x06", 4));
        // Zeroing both counts and the directory size makes the archive read as empty, though a
        // member is stored.
        set16(z, end + 8, 0);
        set16(z, end + 10, 0);
        set32(z, end + 12, 0);
        writeFile(dir / "empty.zip", z);
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "empty.zip", false)) << archive.ErrorMessage();
        EXPECT_EQ(archive.EntryCount(), 0);
    }
    {
        Archive a;
        for (const char* n : {"1", "2", "3"}) a.members.push_back(mem(n, n));
        // The end record announces 2 of the 3 records.
        a.announcedCount = 2;
        writeFile(dir / "more.zip", a.build());
        ZipArchive archive;
        // Opened for writing, all three records are read, the directory is marked corrupted and
        // the archive is not writable.
        ASSERT_TRUE(archive.Open(dir / "more.zip", true)) << archive.ErrorMessage();
        EXPECT_EQ(archive.EntryCount(), 3);
        EXPECT_TRUE(archive.centralDirectoryCorrupted());
        EXPECT_FALSE(archive.IsWritable());
    }
}

TEST(ZipArchiveOpen, NewArchiveReadsBackAsOneFolderEntry) {
    ScratchFolder dir;
    {
        ZipArchive archive;
        // A missing file opened for writing starts empty and writable.
        ASSERT_TRUE(archive.Open(dir / "new.zip", true)) << archive.ErrorMessage();
        EXPECT_EQ(archive.EntryCount(), 0);
        EXPECT_TRUE(archive.IsWritable());
        EXPECT_TRUE(archive.Close()) << archive.ErrorMessage();
    }
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "new.zip", false)) << archive.ErrorMessage();
    // Closing wrote a single folder entry named '/'.
    ASSERT_EQ(archive.EntryCount(), 1);
    EXPECT_EQ(archive.Entry(1)->RawPath(), "/");
    EXPECT_TRUE(archive.Entry(1)->IsDirectory());
}

TEST(ZipArchiveOpen, ReopeningForWritingKeepsEveryEntry) {
    ScratchFolder dir;
    const std::string z = twoFiles().build();
    writeFile(dir / "x.zip", z);
    {
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "x.zip", true)) << archive.ErrorMessage();
        EXPECT_TRUE(archive.Close()) << archive.ErrorMessage();
    }
    // Reopening for writing and closing with no changes leaves every byte as it was.
    EXPECT_EQ(readFile(dir / "x.zip"), z);
}

TEST(ZipArchiveOpen, EntriesOutliveTheArchiveButCannotRead) {
    ScratchFolder dir;
    writeFile(dir / "x.zip", twoFiles().build());
    std::shared_ptr<zip::ZipEntry> kept;
    {
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(dir / "x.zip", false));
        // The entry is a shared_ptr, so it keeps its stored fields after the archive is gone.
        kept = archive.Entry(1);
    }
    EXPECT_EQ(kept->RawPath(), "a.txt");
    // Reading needs the archive, so Verify fails.
    EXPECT_FALSE(kept->Verify());
    EXPECT_EQ(kept->ErrorMessage(), "Archive is closed");
}
