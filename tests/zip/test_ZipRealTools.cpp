// Archives made by real tools open and extract byte for byte; what the reader
// does not support is refused with its message. The archives are made at
// test time; a missing tool skips its test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ArchiveTestSupport.h"
#include "ToolRunner.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

using namespace ziptest;

namespace {

// The source tree every tool archives: text, incompressible bytes, an empty
// file, a nested folder and a name with a space.
std::map<std::string, std::string> makeSource(const std::string& root) { return writeSampleTree(root, 20000, 70000); }

// Opens the archive read-only and extracts every entry, directories included, in 1-based index
// order into a fresh folder. It then checks that each expected file exists under prefix with
// exactly the source bytes. Entries that are not in files are not flagged, so extra members such
// as directory records never fail the check.
void expectExtractsExactly(const std::string& zipPath, const std::map<std::string, std::string>& files,
                           const std::string& prefix = "") {
    ScratchFolder out;
    zip::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zipPath, false)) << archive.ErrorMessage();
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        const auto dest = e->MakeDestination(out.path(), false);
        EXPECT_TRUE(e->Extract(dest)) << e->RawPath() << ": " << e->ErrorMessage();
    }
    for (const auto& [name, data] : files) {
        const std::string p = out.path() + "/" + prefix + name;
        EXPECT_TRUE(exists(p)) << p;
        if (exists(p)) {
            EXPECT_EQ(readFile(p), data) << name;
        }
    }
}

// Returns "open: " plus the reader's message when the directory is refused. Otherwise it tries
// every non-directory entry and returns the message of the last extraction that failed, or an
// empty string when all of them extracted.
std::string refusal(const std::string& zipPath) {
    zip::ZipArchive archive;
    if (!archive.Open(zipPath, false)) return "open: " + archive.ErrorMessage();
    ScratchFolder out;
    std::string message;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        if (e->IsDirectory()) continue;
        if (!e->Extract(e->MakeDestination(out.path(), false))) message = e->ErrorMessage();
    }
    return message;
}

// A macro rather than a function because GTEST_SKIP returns from the enclosing test body; called
// from a helper function it would only end the helper, and the test would go on without the tool.
#define REQUIRE_TOOL(t) \
    if (!haveProgram(t)) GTEST_SKIP() << t << " is not installed"

}  // namespace

TEST(ZipRealTools, InfoZipStoredAndDeflated) {
    REQUIRE_TOOL("zip");
    ScratchFolder dir;
    const auto files = makeSource(dir / "src");
    // Archiving "." from inside src keeps the member names relative to the source tree, so they
    // match the keys that makeSource returned.
    ASSERT_EQ(runProgram({"zip", "-q", "-r", dir / "deflated.zip", "."}, dir / "src"), 0);
    // The -0 option stores every member without compression, so the same tree is read once
    // deflated and once stored.
    ASSERT_EQ(runProgram({"zip", "-q", "-0", "-r", dir / "stored.zip", "."}, dir / "src"), 0);
    expectExtractsExactly(dir / "deflated.zip", files);
    expectExtractsExactly(dir / "stored.zip", files);
}

TEST(ZipRealTools, InfoZipDataDescriptors) {
    REQUIRE_TOOL("zip");
    ScratchFolder dir;
    const auto files = makeSource(dir / "src");
    // The -fd option forces data descriptors, so the reader must take the sizes that follow each
    // member's data rather than those in its local header.
    ASSERT_EQ(runProgram({"zip", "-q", "-fd", "-r", dir / "fd.zip", "."}, dir / "src"), 0);
    expectExtractsExactly(dir / "fd.zip", files);

    // From a pipe: sizes are known only after the data.
    ASSERT_EQ(runProgram({"zip", "-q", "-fd", "-", "-"}, dir.path(), dir / "pipe.zip", dir / "src/text.txt", false), 0);
    zip::ZipArchive archive;
    // When this Info-ZIP build marks the streamed member as needing a later version, the version
    // refusal is the only failure accepted, and the rest of the test is skipped.
    if (!archive.Open(dir / "pipe.zip", false)) {
        // Zip 3 may mark a streamed member as needing 4.5 (Zip64).
        EXPECT_EQ(
            archive.ErrorMessage(),
            "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)");
        return;
    }
    ASSERT_EQ(archive.EntryCount(), 1);
    // A member read from standard input is named "-", and its bytes must equal text.txt, which was
    // fed in as that input.
    expectExtractsExactly(dir / "pipe.zip", {{"-", files.at("text.txt")}});
}

TEST(ZipRealTools, InfoZipRefusals) {
    REQUIRE_TOOL("zip");
    ScratchFolder dir;
    makeSource(dir / "src");
    // The -P option encrypts the member, and extraction must be refused with the encryption
    // message rather than producing wrong bytes.
    ASSERT_EQ(runProgram({"zip", "-q", "-P", "secret", dir / "enc.zip", "text.txt"}, dir / "src"), 0);
    EXPECT_EQ(refusal(dir / "enc.zip"), "Unsupported format (encrypted)");
    // Not every zip build supports bzip2, so the check runs only when the tool managed to make the
    // archive.
    if (runProgram({"zip", "-q", "-Z", "bzip2", dir / "bz.zip", "text.txt"}, dir / "src") == 0) {
        // Info-ZIP marks a bzip2 member as needing version 4.6, which the
        // directory reading refuses before the method is looked at.
        EXPECT_EQ(refusal(dir / "bz.zip"),
                  "open: Archive was written in a newer format than what this software supports (it supports up to "
                  "v2.0 archives)");
    }
}

TEST(ZipRealTools, Bsdtar) {
    REQUIRE_TOOL("bsdtar");
    ScratchFolder dir;
    const auto files = makeSource(dir / "src");
    // The -a option makes bsdtar choose the archive format from the .zip suffix.
    ASSERT_EQ(runProgram({"bsdtar", "-a", "-cf", dir / "b.zip", "."}, dir / "src"), 0);
    expectExtractsExactly(dir / "b.zip", files);
}

TEST(ZipRealTools, PythonZipfile) {
    REQUIRE_TOOL("python3");
    ScratchFolder dir;
    const auto files = makeSource(dir / "src");
    // The script writes a deflated and a stored archive from the same walk. It adds only files,
    // with names relative to src, so these archives hold no directory entries.
    const std::string script =
        "import os, sys, zipfile\n"
        "for name, method in (('py-deflated.zip', zipfile.ZIP_DEFLATED), ('py-stored.zip', zipfile.ZIP_STORED)):\n"
        "    with zipfile.ZipFile(os.path.join(sys.argv[1], name), 'w', method) as z:\n"
        "        for root, dirs, fs in os.walk('.'):\n"
        "            for f in fs:\n"
        "                p = os.path.join(root, f)\n"
        "                z.write(p, os.path.relpath(p, '.'))\n";
    writeFile(dir / "make.py", script);
    ASSERT_EQ(runProgram({"python3", dir / "make.py", dir.path()}, dir / "src"), 0);
    expectExtractsExactly(dir / "py-deflated.zip", files);
    expectExtractsExactly(dir / "py-stored.zip", files);
}

TEST(ZipRealTools, SevenZipDeflate) {
    REQUIRE_TOOL("7z");
    ScratchFolder dir;
    const auto files = makeSource(dir / "src");
    // The -tzip and -mm=Deflate options make 7-Zip write a zip archive with Deflate, not its own
    // container format.
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", "-mm=Deflate", dir / "s.zip", "."}, dir / "src"), 0);
    expectExtractsExactly(dir / "s.zip", files);
}
