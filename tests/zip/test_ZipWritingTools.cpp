// Archives we write, held against the other tools: each must test clean and
// extract byte for byte. A missing tool skips its check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "ArchiveTestSupport.h"
#include "ToolRunner.h"
#include "ZipStructure.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

using namespace ziptest;
using zip::ZipArchive;

namespace {

// Builds the sample tree under root and returns each file's relative name with its bytes, which
// the bsdtar check compares against; the extras add a one-byte file and a UTF-8 name under sub/
// with the same non-ASCII characters the Python check looks for.
std::map<std::string, std::string> makeTree(const std::string& root) {
    return writeSampleTree(root, 30000, 300000, {{"one", "1"}, {"sub/caf\xC3\xA9 \xE2\x82\xAC.txt", "utf-8 name\n"}});
}

// The archive, compacted after a removal when `compact` is set.
std::string writeArchive(const std::string& src, const std::string& zipPath, bool compact) {
    // Returns an empty string on success, else the archive's error message, so callers compare
    // against "" and see the reason when it fails.
    ZipArchive a;
    if (!a.Open(zipPath, true)) return a.ErrorMessage();
    if (compact) {
        // The extra file sits beside src, not in it, so AddFolderContents cannot pick it up again;
        // added first, it becomes entry 1, the one removed below so that Compact has a gap to
        // close.
        writeFile(src + "/../gone", std::string(5000, 'g'));
        a.AddItemWithRawPath(src + "/../gone", "gone", 0);
    }
    if (!a.AddFolderContents(src, "", 0, false)) return a.ErrorMessage();
    a.SetComment("written by the tests");
    if (compact) {
        a.RemoveEntry(1);
        // Compaction follows the removal and comes before Close; with compact false the archive is
        // written once and no entry is ever removed.
        if (!a.Compact()) return a.ErrorMessage();
    }
    return a.Close() ? "" : a.ErrorMessage();
}

}  // namespace

// The parameter is writeArchive's compact flag: false writes the tree once, true also adds,
// removes and compacts a member first.
class ZipWritingTools : public ::testing::TestWithParam<bool> {};

TEST_P(ZipWritingTools, PeersAcceptOurArchives) {
    ScratchFolder dir;
    const auto files = makeTree(dir / "src");
    ASSERT_EQ(writeArchive(dir / "src", dir / "x.zip", GetParam()), "");
    // checkStructure returns an empty string when it has nothing to report, and it runs before any
    // outside tool, so this check happens even where no tool is installed.
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");

    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram({"unzip", "-t", "x.zip"}, dir.path()), 0) << "unzip -t";
    }
    if (haveProgram("zip")) {
        EXPECT_EQ(runProgram({"zip", "-T", "x.zip"}, dir.path()), 0) << "zip -T";
    }
    // 7zz is tried before 7z and the loop stops at the first one present, so at most one 7-Zip
    // binary tests the archive.
    for (const char* sevenZip : {"7zz", "7z"}) {
        if (!haveProgram(sevenZip)) continue;
        EXPECT_EQ(runProgram({sevenZip, "t", "x.zip"}, dir.path()), 0) << sevenZip;
        break;
    }
    if (haveProgram("python3")) {
        // testzip names the first member whose CRC fails; zipfile decodes a name as UTF-8 only
        // when the member's UTF-8 flag is set, otherwise as cp437, so the name check fails unless
        // that flag was written.
        const std::string script =
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "bad = z.testzip()\n"
            "names = set(z.namelist())\n"
            "sys.exit(1 if bad or 'sub/caf\\u00e9 \\u20ac.txt' not in names else 0)\n";
        EXPECT_EQ(runProgram({"python3", "-c", script, "x.zip"}, dir.path()), 0) << "python zipfile";
    }
    if (haveProgram("bsdtar")) {
        // bsdtar runs inside a fresh folder, hence the ../ path; every file of the tree, the UTF-8
        // name included, must come out with identical bytes.
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        EXPECT_EQ(runProgram({"bsdtar", "-x", "-f", "../x.zip"}, dir / "out"), 0) << "bsdtar -x";
        for (const auto& [name, data] : files) EXPECT_EQ(readFile(dir / ("out/" + name)), data) << name;
    }
}

// Runs every test of the suite twice: once on the plainly written archive, once after a removal
// and compaction.
INSTANTIATE_TEST_SUITE_P(WrittenAndCompacted, ZipWritingTools, ::testing::Values(false, true));

namespace {

// name labels the case in failure output and in the generated test names; original is the member's
// own path, second the extra name added for it.
struct NamePair {
    const char* name;
    std::string original;
    std::string second;
};

// All four mixes of plain ASCII and non-ASCII for the two names, since the second name must carry
// the UTF-8 mark of the header it shares whichever side is non-ASCII.
const std::vector<NamePair> kNamePairs = {
    {"AsciiThenBeyond", "orig.txt", "d\xC3\xA9j\xC3\xA0 vu.txt"},
    {"BeyondThenAscii", "\xC3\xA9t\xC3\xA9.txt", "plain.txt"},
    {"BothAscii", "orig.txt", "copy.txt"},
    {"BothBeyond", "\xC3\xA9t\xC3\xA9.txt", "\xE2\x82\xAC uro.txt"},
};

const std::string kMemberBytes = "the one member both names read\n";

// An archive with a member, a neighbour and `seconds` more names for the member.
void writeWithSecondNames(const ScratchFolder& dir, const NamePair& names, int seconds) {
    writeFile(dir / "member", kMemberBytes);
    writeFile(dir / "neighbour", "a member of its own\n");
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "x.zip", true));
    // Entries are numbered from 1 in the order they are added: member 1, neighbour 2, then each
    // second name from 3 up.
    ASSERT_EQ(a.AddItemWithRawPath(dir / "member", names.original, 0), 1);
    ASSERT_EQ(a.AddItemWithRawPath(dir / "neighbour", "neighbour", 0), 2);
    // The first second name is names.second as given; later ones get their loop index appended, so
    // a two-name run's third entry is names.second followed by "1".
    for (int i = 0; i < seconds; ++i)
        ASSERT_EQ(a.AddFakeDuplicate(a.Entry(1), i == 0 ? names.second : names.second + std::to_string(i), std::nullopt,
                                     nullptr),
                  3 + i)
            << a.ErrorMessage();
    ASSERT_TRUE(a.Close()) << a.ErrorMessage();
}

// EXPECT rather than ASSERT, so a failed extraction is reported and the caller's byte comparison
// still runs.
std::string extractedAs(ZipArchive& r, std::int32_t index, const ScratchFolder& dir) {
    const std::string dest = dir / ("out" + std::to_string(index));
    auto e = r.Entry(index);
    EXPECT_TRUE(e->Extract(dest, true, false)) << e->ErrorMessage();
    return readFile(dest);
}

// googletest prints a parameter through this overload, so failure messages show the case label
// rather than the raw name bytes.
void PrintTo(const NamePair& c, std::ostream* os) { *os << c.name; }

class ZipSecondNamesPair : public ::testing::TestWithParam<NamePair> {};

}  // namespace

// A second name shares its member's local header, so it must carry that
// header's UTF-8 mark whatever its own name is: our reader then reads it
// back, under its own name, with the member's bytes.
TEST_P(ZipSecondNamesPair, ReadBackUnderTheirOwnNames) {
    const NamePair& names = GetParam();
    ScratchFolder dir;
    writeWithSecondNames(dir, names, 1);
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip"), true), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false)) << r.ErrorMessage();
    ASSERT_EQ(r.EntryCount(), 3);
    EXPECT_EQ(r.Entry(3)->RawPath(), names.second);
    EXPECT_EQ(extractedAs(r, 3, dir), kMemberBytes);
    EXPECT_EQ(extractedAs(r, 1, dir), kMemberBytes);
}

// Once the member's own entry is removed and the archive compacted, the
// second name becomes a member of its own: every tool reads it, by its name.
TEST_P(ZipSecondNamesPair, OneWhoseOriginalWentIsAMemberForEveryTool) {
    const NamePair& names = GetParam();
    ScratchFolder dir;
    writeWithSecondNames(dir, names, 1);
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        ASSERT_TRUE(a.RemoveEntry(1));
        ASSERT_TRUE(a.Compact()) << a.ErrorMessage();
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false)) << r.ErrorMessage();
    // Removing entry 1 moves the others down: the neighbour becomes entry 1 and the second name
    // entry 2.
    ASSERT_EQ(r.EntryCount(), 2);
    EXPECT_EQ(r.Entry(2)->RawPath(), names.second);
    EXPECT_EQ(extractedAs(r, 2, dir), kMemberBytes);

    // Unlike the first suite, these tools run with no haveProgram check, so each must be installed
    // for this test to pass.
    EXPECT_EQ(runProgram({"unzip", "-t", "x.zip"}, dir.path()), 0) << "unzip -t";
    EXPECT_EQ(runProgram({"zip", "-T", "x.zip"}, dir.path()), 0) << "zip -T";
    EXPECT_EQ(runProgram({"7z", "t", "x.zip"}, dir.path()), 0) << "7z t";
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "sys.exit(1 if z.testzip() or z.read(sys.argv[2]) != sys.argv[3].encode() else 0)\n";
    // The member is read under the second name and compared with kMemberBytes, passed as an
    // argument and encoded as UTF-8 by Python.
    EXPECT_EQ(runProgram({"python3", "-c", script, "x.zip", names.second, kMemberBytes}, dir.path()), 0)
        << "python zipfile";
    ASSERT_EQ(::mkdir((dir / "tar").c_str(), 0755), 0);
    EXPECT_EQ(runProgram({"bsdtar", "-x", "-f", "../x.zip"}, dir / "tar"), 0) << "bsdtar -x";
    EXPECT_EQ(readFile(dir / ("tar/" + names.second)), kMemberBytes);
}

INSTANTIATE_TEST_SUITE_P(Names, ZipSecondNamesPair, ::testing::ValuesIn(kNamePairs),
                         [](const auto& info) { return std::string(info.param.name); });

// With two second names left once the original went, each becomes a member
// of its own: a second name of a second name is one no other tool accepts.
TEST(ZipSecondNames, EachOfSeveralLeftBecomesAMemberOfItsOwn) {
    ScratchFolder dir;
    writeWithSecondNames(dir, kNamePairs[0], 2);
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(dir / "x.zip", true));
        ASSERT_TRUE(a.RemoveEntry(1));
        ASSERT_TRUE(a.Compact()) << a.ErrorMessage();
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(dir / "x.zip", false)) << r.ErrorMessage();
    ASSERT_EQ(r.EntryCount(), 3);
    EXPECT_EQ(r.Entry(2)->RawPath(), kNamePairs[0].second);
    EXPECT_EQ(r.Entry(3)->RawPath(), kNamePairs[0].second + "1");
    // Offset 8 of a ZIP central-directory record is the general-purpose flag word; bit 3 would
    // mean the CRC and sizes follow the data in a descriptor, so neither rewritten member may rely
    // on one.
    EXPECT_EQ(r.Entry(2)->recordUInt16(8) & 8, 0);
    EXPECT_EQ(r.Entry(3)->recordUInt16(8) & 8, 0);
    // Offset 42 holds the position of the local header; different values mean each name now has a
    // local header and data of its own.
    EXPECT_NE(r.Entry(2)->recordUInt32(42), r.Entry(3)->recordUInt32(42));
    EXPECT_EQ(extractedAs(r, 2, dir), kMemberBytes);
    EXPECT_EQ(extractedAs(r, 3, dir), kMemberBytes);
    EXPECT_EQ(runProgram({"unzip", "-t", "x.zip"}, dir.path()), 0) << "unzip -t";
    EXPECT_EQ(runProgram({"7z", "t", "x.zip"}, dir.path()), 0) << "7z t";
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "sys.exit(1 if z.testzip() else 0)\n";
    EXPECT_EQ(runProgram({"python3", "-c", script, "x.zip"}, dir.path()), 0) << "python zipfile";
}
