#include "browser/HexDumpFile.h"
#include "support/DeepTree.h"
#include "browser/HexDumpFormatter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using browser::HexDumpFile;
using browser::HexDumpFormatter;

extern char** environ;

namespace {

using Layout = HexDumpFormatter::Layout;

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Dump : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantorel-dump-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { coretest::removeTree(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The real hexdump's text for a file, run with an argument vector.
    std::string hexdump(const char* option, const std::string& path, const char* skip = nullptr) {
        const std::string out = dir + "/peer.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv = {"hexdump", option};
        if (skip) argv.insert(argv.end(), {"-s", skip});
        argv.push_back(path);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, "hexdump", &fa, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return readAll(out);
    }
    std::string dir;
};

TEST_F(Dump, RawIsTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(HexDumpFormatter::format(Layout::Raw, std::string("\x0A\xFF\x00\x7B", 4)), "0AFF007B");
    EXPECT_EQ(HexDumpFormatter::format(Layout::Raw, ""), "");
    EXPECT_EQ(HexDumpFormatter::format(Layout::Raw, std::string(100, 'a')).size(), 200u);
}

TEST_F(Dump, OrganizedLayoutsMatchHexdumpByteForByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    const std::string zeros32(32, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"one byte", "A"},
        {"fifteen", std::string(15, 'q')},
        {"sixteen", "0123456789abcdef"},
        {"seventeen", "0123456789abcdefX"},
        {"every byte value", all},
        {"repeated lines", "head line 16 byt" + std::string(80, '\0') + "tail"},
        {"a repeat at the end", "first line 16 by" + zeros32 + zeros32},
        {"a repeat then a short line", zeros32 + zeros32 + std::string(3, '\0')},
        {"repeats in two runs", zeros32 + "middle line 16 b" + zeros32 + "x"},
    };
    for (const Case& c : cases) {
        const std::string path = write("in.bin", c.bytes);
        EXPECT_EQ(HexDumpFormatter::format(Layout::Canonical, c.bytes), hexdump("-Cv", path)) << c.name;
        EXPECT_EQ(HexDumpFormatter::format(Layout::CanonicalSqueezed, c.bytes), hexdump("-C", path)) << c.name;
    }
}

TEST_F(Dump, OffsetsPastFourGibibytesWidenAsHexdumpsDo) {
    // A sparse file whose last 56 bytes straddle the 4 GiB mark; hexdump
    // seeks to them, and our formatter starts at the same offset.
    const std::string tail = std::string(16, '\0') + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    const std::string path = dir + "/sparse.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f.seekp(0xFFFFFFF0);
        f << tail;
    }
    for (Layout layout : {Layout::Canonical, Layout::CanonicalSqueezed}) {
        HexDumpFormatter f(layout, 0xFFFFFFF0);
        std::string out;
        f.feed(reinterpret_cast<const unsigned char*>(tail.data()), tail.size(), out);
        f.finish(out);
        EXPECT_EQ(out, hexdump(layout == Layout::Canonical ? "-Cv" : "-C", path, "4294967280"));
    }
}

TEST_F(Dump, StreamingInOddChunksGivesTheSameText) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += char(i % 7 == 0 ? 0 : (i * 31) & 0xFF);
    bytes += std::string(700, 'z');
    for (Layout layout : {Layout::Raw, Layout::Canonical, Layout::CanonicalSqueezed}) {
        HexDumpFormatter f(layout);
        std::string out;
        std::size_t at = 0, step = 1;
        while (at < bytes.size()) {
            const std::size_t n = std::min(step, bytes.size() - at);
            f.feed(reinterpret_cast<const unsigned char*>(bytes.data() + at), n, out);
            at += n;
            step = step * 3 % 41 + 1;
        }
        f.finish(out);
        EXPECT_EQ(out, HexDumpFormatter::format(layout, bytes));
    }
}

TEST_F(Dump, SavesEachLayoutIntoTheChosenFile) {
    const std::string src = write("Report.pdf", std::string("\x0A\xFF\x00\x7B", 4));
    const std::string out = dir + "/Report (hexa).txt";
    ASSERT_EQ(HexDumpFile::save(src, out, Layout::Raw).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(readAll(out), "0AFF007B");
    ASSERT_EQ(HexDumpFile::save(src, out, Layout::Canonical).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(readAll(out), hexdump("-Cv", src)) << "an earlier file is replaced";
    EXPECT_EQ(readAll(src), std::string("\x0A\xFF\x00\x7B", 4));
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
}

TEST_F(Dump, AFileReadInSeveralPiecesIsDumpedWholeAndInOrder) {
    // Some mebibytes and an odd tail, so the file takes several reads and
    // the last one is short; runs of equal lines cross the reads' bounds.
    std::string bytes;
    std::uint32_t x = 12345;
    while (bytes.size() < (3u << 20) + 7) {
        x = x * 1103515245u + 12345u;
        const bool run = (bytes.size() >> 17) % 3 == 1;
        bytes += run ? 'r' : char(x >> 24);
    }
    const std::string src = write("data", bytes);
    const std::string out = dir + "/out.txt";
    for (Layout layout : {Layout::Raw, Layout::Canonical, Layout::CanonicalSqueezed}) {
        platform::WorkControl counted;
        ASSERT_EQ(HexDumpFile::save(src, out, layout, &counted).status, HexDumpFile::Status::Saved);
        EXPECT_TRUE(readAll(out) == HexDumpFormatter::format(layout, bytes)) << "layout " << int(layout);
        EXPECT_EQ(counted.done(), bytes.size());
    }
}

TEST_F(Dump, RefusesAnythingButARegularFileAndNeverItsOwnSource) {
    const std::string src = write("data", "abc");
    const std::string out = dir + "/out.txt";
    EXPECT_EQ(HexDumpFile::save(dir, out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular);
    ASSERT_EQ(::symlink(src.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(HexDumpFile::save(dir + "/link", out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(HexDumpFile::save(dir + "/pipe", out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular)
        << "a pipe never hangs the save";
    EXPECT_EQ(HexDumpFile::save(dir + "/none", out, Layout::Raw).status, HexDumpFile::Status::SourceUnreadable);
    EXPECT_EQ(::access(out.c_str(), F_OK), -1) << "nothing written on a refusal";

    EXPECT_EQ(HexDumpFile::save(src, src, Layout::Raw).status, HexDumpFile::Status::TargetIsSource);
    EXPECT_EQ(readAll(src), "abc");
}

TEST_F(Dump, AFailureLeavesTheEarlierFileWhole) {
    const std::string src = write("data", "abc");
    const std::string out = write("out.txt", "earlier text");
    EXPECT_EQ(HexDumpFile::save(dir + "/none", out, Layout::Raw).status, HexDumpFile::Status::SourceUnreadable);
    EXPECT_EQ(readAll(out), "earlier text");
    EXPECT_EQ(HexDumpFile::save(src, dir + "/no such folder/out.txt", Layout::Raw).status,
              HexDumpFile::Status::TargetUnwritable);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(Dump, AStopLeavesTheEarlierFileWholeAndProgressCountsBytes) {
    const std::string src = write("data", std::string(100000, 'z'));
    const std::string out = write("out.txt", "earlier text");
    platform::WorkControl stopped;
    stopped.requestStop();
    EXPECT_EQ(HexDumpFile::save(src, out, Layout::Canonical, &stopped).status, HexDumpFile::Status::Stopped);
    EXPECT_EQ(readAll(out), "earlier text");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2) << "no temporary file is left behind";

    platform::WorkControl counted;
    ASSERT_EQ(HexDumpFile::save(src, out, Layout::Raw, &counted).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(counted.total(), 100000u);
    EXPECT_EQ(counted.done(), 100000u);
    std::string want;
    for (int i = 0; i < 100000; ++i) want += "7A";
    EXPECT_EQ(readAll(out), want);
}

} // namespace
