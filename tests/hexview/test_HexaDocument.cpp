/*
 * Checks how HexaDocument opens a held file and splits it into rows of sixteen bytes, and how
 * RowWriter writes a row back. Rows count from 1, and the tests expect row 0 and any row past the
 * last to read empty. Each write test opens a document, then changes, moves, locks or unmounts the
 * file under it. It hands RowWriter the document's descriptor and identity, then checks the Result
 * and what the file holds afterwards.
 */
#include "hexview/HexTestFiles.h"
#include "hexview/HexaDocument.h"
#include "hexview/RowWriter.h"
#include "platform/identity/HeldItem.h"
#include "support/PermissionsBind.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace hexview;

namespace {

// The document of the file at `path`, held as the window hands it over.
std::unique_ptr<HexaDocument> openHeld(const std::string& path) {
    return HexaDocument::open(platform::HeldItem::byPath(platform::FolderItem(path)));
}

// readRow fills at most 16 bytes, and only the count it returns is kept. A partial last row
// therefore gives fewer than 16 characters.
std::string rowOf(const HexaDocument& d, std::int64_t row) {
    std::uint8_t b[16];
    const int n = d.readRow(row, b);
    return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
}

// A file size with the row count it must give and the bytes in its last row. For example, 17 bytes
// round up to 2 rows, and the last row holds 17 − 16 = 1 byte.
struct RowsCase {
    const char* name;
    std::size_t size;
    std::int64_t rows;
    int lastRowBytes;
};

// Sizes around row and 64 KiB boundaries. 70000 = 4375 × 16 fills its last row exactly, and one
// byte more opens row 4376 with a single byte.
const RowsCase kRowsCases[] = {
    {"Empty", 0, 0, 0},
    {"OneByte", 1, 1, 1},
    {"OneFullRow", 16, 1, 16},
    {"OneByteIntoTheSecondRow", 17, 2, 1},
    {"SixteenFullRows", 256, 16, 16},
    {"PastSixtyFourKiBFull", 70000, 4375, 16},
    {"PastSixtyFourKiBPartial", 70001, 4376, 1},
};

// Names each case in gtest's output by its name instead of its raw fields.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class HexaDocumentRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(HexaDocumentRows, RowsOfSixteenWithAPartialLastRow) {
    const RowsCase& c = GetParam();
    hextest::Folder dir;
    std::string bytes(c.size, '\0');
    // Byte i is i × 7 taken modulo 256, so neighbouring bytes differ. A row read from the wrong
    // offset would then not compare equal.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
    const auto doc = openHeld(dir.file("f", bytes));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rowCount(), c.rows);
    // An empty file has no row, so the row reads below would have nothing to compare.
    if (c.rows == 0) return;
    const std::string last = rowOf(*doc, c.rows);
    EXPECT_EQ(static_cast<int>(last.size()), c.lastRowBytes);
    // rowOffset gives where the last row starts. For 70001 bytes that is (4376 − 1) × 16 = 70000,
    // which leaves the one byte.
    EXPECT_EQ(last, bytes.substr(static_cast<std::size_t>(HexaDocument::rowOffset(c.rows))));
    EXPECT_EQ(rowOf(*doc, 1), bytes.substr(0, 16));
    EXPECT_EQ(rowOf(*doc, c.rows + 1), "");
    EXPECT_EQ(rowOf(*doc, 0), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, HexaDocumentRows, ::testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Handed a hold, the view reads the held file whatever its name leads to
// now, and refuses, without blocking, any item that is not a regular file:
// a FIFO with no writer, a folder, a device, a link (never followed).
TEST(HexaDocument, AHeldItemIsReadThroughItsHoldAndOnlyWhenARegularFile) {
    hextest::Folder dir;
    const std::string shown = dir.file("shown", "shown!");
    // The hold is taken on the file named `shown` before another file is renamed over that name.
    const platform::HeldItem held = platform::HeldItem::byPath(platform::FolderItem(shown));
    ASSERT_TRUE(held.valid());
    dir.file("planted", "planted text");
    // After this rename the name leads to the planted file. The document opened from the earlier
    // hold must still show "shown!".
    ASSERT_EQ(::rename((dir.path() + "/planted").c_str(), shown.c_str()), 0);
    const auto doc = HexaDocument::open(held);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rowOf(*doc, 1), "shown!");

    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(::symlink(shown.c_str(), link.c_str()), 0);
    // Each item and the error that open must report for it. The link points at a regular file yet
    // is refused, so open does not follow it. The FIFO has no writer, and an open for reading
    // without O_NONBLOCK would wait for one.
    struct Case {
        std::string path;
        HexaDocument::OpenError error;
    } cases[] = {{fifo, HexaDocument::OpenError::NotRegular},
                 {dir.path(), HexaDocument::OpenError::NotRegular},
                 {"/dev/zero", HexaDocument::OpenError::NotRegular},
                 {link, HexaDocument::OpenError::NotRegular},
                 {dir.path() + "/missing", HexaDocument::OpenError::CannotOpen}};
    for (const Case& c : cases) {
        HexaDocument::OpenError e{};
        EXPECT_FALSE(HexaDocument::open(platform::HeldItem::byPath(platform::FolderItem(c.path)), &e)) << c.path;
        EXPECT_EQ(e, c.error) << c.path;
    }
}

TEST(HexaDocument, HugeSparseFileReadsItsLastRowInBoundedMemory) {
    hextest::Folder dir;
    const std::int64_t size = (std::int64_t{5} << 30) + 5;  // past 4 GiB, partial last row
    // Only the last five bytes are written, and the rest of the file is a hole that reads as
    // zeros.
    const std::string p = dir.sparse("big", size, size - 5, "HELLO");
    const auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    // (size + 15) / 16 rounds up: 5 GiB is a whole number of rows, and the 5 extra bytes add the
    // row that must read HELLO.
    EXPECT_EQ(doc->rowCount(), (size + 15) / 16);
    EXPECT_EQ(rowOf(*doc, doc->rowCount()), "HELLO");
    // Reads one row every 65536 rows, that is 1 MiB apart, about 5120 reads across the file. The
    // check below shows the cache stays within kMaxPages after touching that many places.
    for (std::int64_t r = 1; r < doc->rowCount(); r += 1 << 16) rowOf(*doc, r);
    EXPECT_LE(doc->cachedPages(), HexaDocument::kMaxPages);
}

TEST(HexaDocument, ShrunkFileShowsWhatRemains) {
    hextest::Folder dir;
    const std::string p = dir.file("f", std::string(40, 'x'));
    const auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    // The file shrinks from 40 to 20 bytes after the document was opened.
    ASSERT_EQ(::truncate(p.c_str(), 20), 0);
    // 40 bytes make 3 rows, and that count stays though only 20 bytes remain.
    EXPECT_EQ(doc->rowCount(), 3) << "laid out for the length that was loaded";
    // Row 2 covers bytes 16 to 31, of which only 16 to 19 remain: four x's.
    EXPECT_EQ(rowOf(*doc, 2), std::string(4, 'x'));
    // Row 3 lies wholly past the 20 bytes left, so it reads empty.
    EXPECT_EQ(rowOf(*doc, 3), "");
}

// ---- write-back ----

TEST(RowWriter, WritesOneRowInPlaceAndNeverChangesTheLength) {
    hextest::Folder dir;
    // With 17 bytes, row 2 holds a single byte, so writing a full 16-byte row there shows whether
    // the length is kept.
    const std::string p = dir.file("f17", std::string(17, 'a'));
    auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    const std::uint8_t row[16] = {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
    HexFileIdentity now;
    EXPECT_EQ(RowWriter::write(doc->descriptor(), doc->identity(), 2, row, 16, &now), RowWriter::Result::Written);
    EXPECT_EQ(hextest::readAll(p), std::string(16, 'a') + "Z") << "only the one byte of the last row";
    EXPECT_EQ(now.size, 17);
    // The identity after our own write lets a second write go ahead.
    EXPECT_EQ(RowWriter::write(doc->descriptor(), now, 1, row, 16), RowWriter::Result::Written);
    // Row 1 overwrites the first 16 a's, so all 17 bytes are now Z.
    EXPECT_EQ(hextest::readAll(p), std::string(17, 'Z'));
}

TEST(RowWriter, RowPastFourGiBOfASparseFileLandsAtItsOffset) {
    hextest::Folder dir;
    // 4 GiB and 4096 bytes long, with nothing written.
    const std::int64_t size = (std::int64_t{4} << 30) + 4096;
    const std::string p = dir.sparse("big", size);
    auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    // The first 4 GiB / 16 rows cover the first 4 GiB, and row r starts at (r − 1) × 16. Adding 3
    // therefore starts 32 bytes past 4 GiB.
    const std::int64_t row = (std::int64_t{4} << 30) / 16 + 3;  // offset 4 GiB + 32
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(RowWriter::write(doc->descriptor(), doc->identity(), row, bytes, 16), RowWriter::Result::Written);
    EXPECT_EQ(hextest::readAt(p, (std::int64_t{4} << 30) + 32, 16),
              std::string(reinterpret_cast<const char*>(bytes), 16));
    EXPECT_EQ(hextest::readAt(p, 32, 16), std::string(16, '\0')) << "no 32-bit wrap to the file's start";
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Writing inside the file leaves its length as it was.
    EXPECT_EQ(st.st_size, size);
}

// A way the file changes under an open document, and the Result expected for it. Gone is expected
// when the name was given to another file, a FIFO or a link, or was removed. Changed is expected
// when the same file got a new time or length.
struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path, const std::string& dir);
    RowWriter::Result expected;
};

const ChangeCase kChangeCases[] = {
    {"ReplacedByAnotherFile",
     [](const std::string& p, const std::string& d) {
         const std::string other = d + "/other";
         { std::ofstream(other, std::ios::binary) << std::string(32, 'o'); }
         ::rename(other.c_str(), p.c_str());
     },
     RowWriter::Result::Gone},
    {"RewrittenInPlace",
     [](const std::string& p, const std::string&) {
         // UTIME_OMIT keeps the access time. The modification time is set to a fixed time unlike
         // the one the file got when written, while the bytes stay the same.
         timespec t[2] = {{0, UTIME_OMIT}, {1000000, 0}};
         ::utimensat(AT_FDCWD, p.c_str(), t, 0);
     },
     RowWriter::Result::Changed},
    {"Grown", [](const std::string& p, const std::string&) { ::truncate(p.c_str(), 64); }, RowWriter::Result::Changed},
    {"TurnedIntoAFifo",
     [](const std::string& p, const std::string&) {
         ::unlink(p.c_str());
         ::mkfifo(p.c_str(), 0600);
     },
     RowWriter::Result::Gone},
    {"TurnedIntoALink",
     [](const std::string& p, const std::string& d) {
         const std::string target = d + "/target";
         { std::ofstream(target, std::ios::binary) << std::string(32, 't'); }
         ::unlink(p.c_str());
         ::symlink(target.c_str(), p.c_str());
     },
     RowWriter::Result::Gone},
    {"Deleted", [](const std::string& p, const std::string&) { ::unlink(p.c_str()); }, RowWriter::Result::Gone},
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RowWriterChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RowWriterChanged, RefusesAFileThatIsNoLongerTheOneLoaded) {
    const ChangeCase& c = GetParam();
    const std::uint8_t bytes[16] = {};
    hextest::Folder sub;
    const std::string p = sub.file("f", std::string(32, 'a'));
    const auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    // Changes the file after the document was opened; the document still holds its descriptor.
    c.change(p, sub.path());
    // Never read the FIFO: with no writer that would block the test.
    struct stat now {};
    // The name counts as readable when stat fails because it is gone, or when it names anything
    // but a FIFO. For a link, stat follows it to the target.
    const bool readable = ::stat(p.c_str(), &now) != 0 || !S_ISFIFO(now.st_mode);
    // What the name shows right after the change, compared after the write to see that nothing
    // moved.
    const std::string afterChange = readable ? hextest::readAll(p) : std::string();
    EXPECT_EQ(RowWriter::write(doc->descriptor(), doc->identity(), 1, bytes, 16), c.expected);
    if (readable) {
        EXPECT_EQ(hextest::readAll(p), afterChange);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, RowWriterChanged, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A way the file leaves its first folder while the document stays open: renamed into the other
// folder, or given a second name there before the first is removed.
struct MoveCase {
    const char* name;
    const char* shownAs;  // where the file shown is read afterwards, in the other folder
    bool linked;          // given a second name there before the first goes
};

const MoveCase kMoveCases[] = {{"MovedToAnotherFolder", "moved", false}, {"LeftWithAnotherNameOnly", "second", true}};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class RowWriterMoved : public ::testing::TestWithParam<MoveCase> {};

TEST_P(RowWriterMoved, WritesTheFileShownWhereverItWasMoved) {
    const MoveCase& c = GetParam();
    hextest::Folder dir, elsewhere;
    const std::uint8_t bytes[16] = {'Z', 'Z'};
    const std::string p = dir.file("f", std::string(16, 'a'));
    const std::string now = elsewhere.path() + "/" + c.shownAs;
    const auto doc = openHeld(p);
    ASSERT_TRUE(doc);
    if (c.linked) {
        // link then unlink leaves the same file with only its name in the other folder.
        ASSERT_EQ(::link(p.c_str(), now.c_str()), 0);
        ASSERT_EQ(::unlink(p.c_str()), 0);
    } else {
        ASSERT_EQ(::rename(p.c_str(), now.c_str()), 0);
    }
    // A link of the old name to another file is not followed.
    const std::string decoy = dir.file("decoy", std::string(16, 'd'));
    // A symlink at the old name points to the decoy. The checks below show the write reached the
    // moved file while the decoy kept its d's.
    ASSERT_EQ(::symlink(decoy.c_str(), p.c_str()), 0);
    // Two bytes for row 1, so only the first two bytes of the moved file change.
    EXPECT_EQ(RowWriter::write(doc->descriptor(), doc->identity(), 1, bytes, 2), RowWriter::Result::Written);
    EXPECT_EQ(hextest::readAll(now), "ZZ" + std::string(14, 'a'));
    EXPECT_EQ(hextest::readAll(decoy), std::string(16, 'd'));
}

INSTANTIATE_TEST_SUITE_P(Moves, RowWriterMoved, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RowWriter, ReadOnlyFileIsNotWritten) {
    PermissionsBind bind;
    // Without an active bind, chmod 0444 might not stop this process from writing, so the test
    // cannot judge the writer.
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to write past permissions";
    // Read-only when shown, or made so between showing and writing: the
    // permissions in force at the write decide.
    for (const bool beforeShown : {true, false}) {
        SCOPED_TRACE(beforeShown ? "read-only when shown" : "made read-only after");
        hextest::Folder dir;
        const std::string p = dir.file("ro", std::string(16, 'a'));
        if (beforeShown) {
            // 0444 gives read to everyone and write to no one.
            ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
        }
        const auto doc = openHeld(p);
        ASSERT_TRUE(doc);
        if (!beforeShown) {
            ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
        }
        const std::uint8_t bytes[16] = {};
        // NotAllowed comes back in both orders, and the 16 a's stay.
        EXPECT_EQ(RowWriter::write(doc->descriptor(), doc->identity(), 1, bytes, 16), RowWriter::Result::NotAllowed);
        EXPECT_EQ(hextest::readAll(p), std::string(16, 'a'));
    }
}

TEST(RowWriter, AFileWhoseVolumeWasUnmountedLazilyIsNotWritten) {
    hextest::Folder dir;
    const std::string mnt = dir.path() + "/mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    // The answer starts with "setup:" when the mount, open or unmount could not be done. Otherwise
    // it says whether the write was refused, followed by the first byte read back.
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        if (::mount("scratch", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) return "setup: tmpfs";
        const std::string p = mnt + "/f";
        std::ofstream(p, std::ios::binary) << std::string(16, 'a');
        const auto doc = openHeld(p);
        if (!doc) return "setup: open";
        // MNT_DETACH takes the mount out of the tree at once, yet the document's open descriptor
        // still reaches the file.
        if (::umount2(mnt.c_str(), MNT_DETACH) != 0) return "setup: umount";
        const std::uint8_t bytes[16] = {'Z'};
        const bool refused =
            RowWriter::write(doc->descriptor(), doc->identity(), 1, bytes, 16) == RowWriter::Result::Unmounted;
        char first = 0;
        // Reading through the same descriptor shows whether the first byte was changed.
        if (::pread(doc->descriptor(), &first, 1, 0) != 1) return "unreadable";
        return std::string(refused ? "refused" : "written") + " " + first;
    });
    // rfind at 0 tests for the prefix, so a setup failure skips the test instead of failing it.
    // "refused a" means Unmounted came back and the byte is still the original.
    if (answer.rfind("setup:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "refused a");
}

}  // namespace
