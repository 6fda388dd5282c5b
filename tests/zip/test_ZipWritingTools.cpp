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

using namespace ziptest;
using zip::ZipArchive;

namespace {

std::map<std::string, std::string> makeTree(const std::string& root) {
    return writeSampleTree(root, 30000, 300000,
                           {{"one", "1"}, {"sub/caf\xC3\xA9 \xE2\x82\xAC.txt", "utf-8 name\n"}});
}

// The archive, compacted after a removal when `compact` is set.
std::string writeArchive(const std::string& src, const std::string& zipPath, bool compact) {
    ZipArchive a;
    if (!a.Open(zipPath, true)) return a.ErrorMessage();
    if (compact) {
        writeFile(src + "/../gone", std::string(5000, 'g'));
        a.AddItemWithRawPath(src + "/../gone", "gone", 0);
    }
    if (!a.AddFolderContents(src, "", 0, false)) return a.ErrorMessage();
    a.SetComment("written by the tests");
    if (compact) {
        a.RemoveEntry(1);
        if (!a.Compact()) return a.ErrorMessage();
    }
    return a.Close() ? "" : a.ErrorMessage();
}

}  // namespace

class ZipWritingTools : public ::testing::TestWithParam<bool> {};

TEST_P(ZipWritingTools, PeersAcceptOurArchives) {
    TempDir dir;
    const auto files = makeTree(dir / "src");
    ASSERT_EQ(writeArchive(dir / "src", dir / "x.zip", GetParam()), "");
    EXPECT_EQ(checkStructure(readFile(dir / "x.zip")), "");

    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram({"unzip", "-t", "x.zip"}, dir.path()), 0) << "unzip -t";
    }
    if (haveProgram("zip")) {
        EXPECT_EQ(runProgram({"zip", "-T", "x.zip"}, dir.path()), 0) << "zip -T";
    }
    for (const char* sevenZip : {"7zz", "7z"}) {
        if (!haveProgram(sevenZip)) continue;
        EXPECT_EQ(runProgram({sevenZip, "t", "x.zip"}, dir.path()), 0) << sevenZip;
        break;
    }
    if (haveProgram("python3")) {
        const std::string script =
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "bad = z.testzip()\n"
            "names = set(z.namelist())\n"
            "sys.exit(1 if bad or 'sub/caf\\u00e9 \\u20ac.txt' not in names else 0)\n";
        EXPECT_EQ(runProgram({"python3", "-c", script, "x.zip"}, dir.path()), 0) << "python zipfile";
    }
    if (haveProgram("bsdtar")) {
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        EXPECT_EQ(runProgram({"bsdtar", "-x", "-f", "../x.zip"}, dir / "out"), 0) << "bsdtar -x";
        for (const auto& [name, data] : files) EXPECT_EQ(readFile(dir / ("out/" + name)), data) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(WrittenAndCompacted, ZipWritingTools, ::testing::Values(false, true));
