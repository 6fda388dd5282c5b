#include "browser/HexDumpFile.h"
#include "browser/HexDumpFormatter.h"
#include "platform/identity/ChosenEntry.h"
#include "platform/identity/HeldFolder.h"
#include "platform/system/UniqueFd.h"
#include "support/DeepTree.h"
#include "support/ExfatMount.h"
#include "support/OnDisk.h"
#include "support/PrivateMounts.h"
#include "support/ScratchFolder.h"
#include "support/SyscallKill.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using browser::HexDumpFile;
using browser::HexDumpFormatter;

extern char** environ;

namespace {

using testsupport::readAll;

using Layout = HexDumpFormatter::Layout;

// The target as the save dialog hands it: the folder it listed, held, and
// the name, with the file standing there the one the person agreed to replace.
platform::ChosenEntry chosen(const std::string& out) {
    const std::size_t slash = out.rfind('/');
    platform::ChosenEntry e;
    e.folder = platform::HeldFolder::open(out.substr(0, slash));
    e.name = out.substr(slash + 1);
    if (e.folder.valid()) e.shown = platform::ItemIdentity::at(e.folder.fd(), e.name.c_str());
    return e;
}

// The source as a command holds it: a regular file open for reading; a link,
// a pipe or a folder held as itself, never followed or read.
platform::UniqueFd held(const std::string& src) {
    platform::UniqueFd fd(::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) fd.reset(::open(src.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return fd;
}

HexDumpFile::Result dump(const std::string& src, const std::string& out, Layout layout,
                         platform::WorkControl* control = nullptr) {
    const platform::UniqueFd fd = held(src);
    EXPECT_TRUE(fd.valid()) << src;
    return HexDumpFile::save(fd.get(), chosen(out), layout, control);
}

class Dump : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
    }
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
    testsupport::ScratchFolder scratch{"vantorel-dump"};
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

// The length a dump will have, known before it is made, must be the length
// it gets: the room set aside for it is cut to what is written, but a
// length too large would refuse a dump that fits.
TEST_F(Dump, TheTextsLengthIsKnownBeforehandWhereTheLayoutAllows) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += char(i * 37);
    const struct {
        std::uint64_t start;
        std::size_t size;
    } cases[] = {{0, 0},
                 {0, 1},
                 {0, 15},
                 {0, 16},
                 {0, 17},
                 {0, 32},
                 {0, 33},
                 {0, 1000},
                 // across the widening of the offset at 4 GiB, and at its edges
                 {0xFFFFFFF0, 16},
                 {0xFFFFFFF0, 17},
                 {0xFFFFFF00, 1000},
                 {0xFFFFFFFF, 1},
                 {0x100000000, 40},
                 {0xFFFFFFFFFFFFFF00, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + ", " + std::to_string(c.size) + " bytes");
        for (Layout layout : {Layout::Raw, Layout::Canonical}) {
            HexDumpFormatter f(layout, c.start);
            const auto known = f.textSize(c.size);
            std::string out;
            f.feed(reinterpret_cast<const unsigned char*>(bytes.data()), c.size, out);
            f.finish(out);
            EXPECT_TRUE(known.has_value()) << "layout " << int(layout);
            if (known) {
                EXPECT_EQ(*known, out.size()) << "layout " << int(layout);
            }
        }
    }
    EXPECT_FALSE(HexDumpFormatter(Layout::CanonicalSqueezed).textSize(1000).has_value())
        << "folded repeats make the length depend on the bytes";
    // A sparse file may claim more bytes than any text of it could hold: its
    // length is not known rather than wrapped round to a small one.
    for (Layout layout : {Layout::Raw, Layout::Canonical})
        EXPECT_FALSE(HexDumpFormatter(layout).textSize(std::uint64_t(INT64_MAX)).has_value()) << int(layout);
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
    ASSERT_EQ(dump(src, out, Layout::Raw).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(readAll(out), "0AFF007B");
    ASSERT_EQ(dump(src, out, Layout::Canonical).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(readAll(out), hexdump("-Cv", src)) << "an earlier file is replaced";
    EXPECT_EQ(readAll(src), std::string("\x0A\xFF\x00\x7B", 4));
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0666 & ~[] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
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
        ASSERT_EQ(dump(src, out, layout, &counted).status, HexDumpFile::Status::Saved);
        EXPECT_TRUE(readAll(out) == HexDumpFormatter::format(layout, bytes)) << "layout " << int(layout);
        EXPECT_EQ(counted.done(), bytes.size());
    }
}

TEST_F(Dump, RefusesAnythingButARegularFileAndNeverItsOwnSource) {
    const std::string src = write("data", "abc");
    const std::string out = dir + "/out.txt";
    EXPECT_EQ(dump(dir, out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular);
    ASSERT_EQ(::symlink(src.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(dump(dir + "/link", out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(dump(dir + "/pipe", out, Layout::Raw).status, HexDumpFile::Status::SourceNotRegular)
        << "a pipe never hangs the save";
    EXPECT_EQ(::access(out.c_str(), F_OK), -1) << "nothing written on a refusal";

    EXPECT_EQ(dump(src, src, Layout::Raw).status, HexDumpFile::Status::TargetIsSource);
    EXPECT_EQ(readAll(src), "abc");
}

// The dialog listed d, and the person named notes.txt there, agreeing to
// replace it; then another user moved d away and put a link to victim at its
// name. The dump goes into the folder the dialog listed, replacing the file
// it showed; victim is left as it was.
TEST_F(Dump, TheDumpGoesIntoTheFolderTheDialogHeldWhateverItsPathLeadsToNow) {
    const std::string src = write("data", "abc");
    ASSERT_EQ(::mkdir((dir + "/d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/victim").c_str(), 0755), 0);
    write("d/notes.txt", "theirs");
    write("victim/notes.txt", "root's");
    const platform::ChosenEntry target = chosen(dir + "/d/notes.txt");
    ASSERT_EQ(::rename((dir + "/d").c_str(), (dir + "/d2").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/d").c_str()), 0);
    const platform::UniqueFd fd = held(src);
    EXPECT_EQ(HexDumpFile::save(fd.get(), target, Layout::Raw).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(readAll(dir + "/victim/notes.txt"), "root's");
    EXPECT_EQ(readAll(dir + "/d2/notes.txt"), "616263");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir + "/victim")) ++entries;
    EXPECT_EQ(entries, 1) << "nothing new in the other folder";
}

// Only the file the dialog showed is replaced: another file moved onto the
// name since, or a file made where the name was free, stays as it is, and
// the save says the name no longer holds what the dialog showed.
TEST_F(Dump, OnlyTheFileTheDialogShowedIsReplaced) {
    const std::string src = write("data", "abc");
    const std::string out = dir + "/out.txt";
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "another file moved onto the name" : "a file made where the name was free");
        if (existed) write("out.txt", "shown");
        const platform::ChosenEntry target = chosen(out);
        EXPECT_EQ(target.shown.known(), existed);
        write("planted", "planted");
        ASSERT_EQ(::rename((dir + "/planted").c_str(), out.c_str()), 0);
        const platform::UniqueFd fd = held(src);
        const HexDumpFile::Result r = HexDumpFile::save(fd.get(), target, Layout::Raw);
        EXPECT_EQ(r.status, HexDumpFile::Status::TargetNotShown);
        EXPECT_EQ(readAll(out), "planted");
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
        EXPECT_EQ(entries, 2) << "no temporary file is left behind";
        ::unlink(out.c_str());
    }
}

// On a USB disk (exFAT as it mounts, through FUSE) the file the user agreed
// to replace has another inode number once the kernel let go of it, as under
// the memory a long dump takes: the save refused it as "no longer the one
// shown" and kept the old file. It is replaced, and a file made again under
// the name since is still not.
TEST_F(Dump, OnAUsbDiskTheFileShownIsReplacedOnceTheKernelNumberedItAfresh) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string src = write("data", "abc");
    const std::string out = disk.path() + "/out.txt";
    ASSERT_EQ(dump(src, dir + "/expected.txt", Layout::Raw).status, HexDumpFile::Status::Saved);
    const std::string dumped = readAll(dir + "/expected.txt");
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "made again under the name" : "the file shown");
        std::ofstream(out) << "shown";
        const struct timespec copied[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, out.c_str(), copied, 0), 0);
        const platform::ChosenEntry target = chosen(out);
        ASSERT_TRUE(target.shown.known());
        if (remade) {
            ASSERT_EQ(::unlink(out.c_str()), 0);
            std::ofstream(out) << "remade";
        }
        std::ofstream drop("/proc/sys/vm/drop_caches");
        if (!drop) GTEST_SKIP() << "the kernel's caches cannot be dropped here";
        drop << "2" << std::flush;
        const platform::UniqueFd fd = held(src);
        const HexDumpFile::Result r = HexDumpFile::save(fd.get(), target, Layout::Raw);
        EXPECT_EQ(r.status, remade ? HexDumpFile::Status::TargetNotShown : HexDumpFile::Status::Saved);
        EXPECT_EQ(readAll(out), remade ? "remade" : dumped);
        EXPECT_EQ(::unlink(out.c_str()), 0);
    }
}

TEST_F(Dump, AFailureLeavesTheEarlierFileWhole) {
    const std::string src = write("data", "abc");
    const std::string out = write("out.txt", "earlier text");
    EXPECT_EQ(dump(src, dir + "/no such folder/out.txt", Layout::Raw).status, HexDumpFile::Status::TargetUnwritable);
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
    EXPECT_EQ(dump(src, out, Layout::Canonical, &stopped).status, HexDumpFile::Status::Stopped);
    EXPECT_EQ(readAll(out), "earlier text");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2) << "no temporary file is left behind";

    platform::WorkControl counted;
    ASSERT_EQ(dump(src, out, Layout::Raw, &counted).status, HexDumpFile::Status::Saved);
    EXPECT_EQ(counted.total(), 100000u);
    EXPECT_EQ(counted.done(), 100000u);
    std::string want;
    for (int i = 0; i < 100000; ++i) want += "7A";
    EXPECT_EQ(readAll(out), want);
}

// A disk too small for the dump, though it has room for some of it: the
// save says so before it dumps a byte, rather than after filling the disk,
// and what stood at the name stays.
TEST_F(Dump, ADiskTooFullForTheDumpRefusesItAtOnce) {
    const std::string src = write("data", std::string(4 << 20, 'x'));
    ASSERT_EQ(::mkdir((dir + "/small").c_str(), 0700), 0);
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string small = dir + "/small";
        if (::mount("vantorel-test", small.c_str(), "tmpfs", 0, "size=4m") != 0) return "setup: cannot mount a tmpfs";
        std::ofstream(small + "/out.txt") << "earlier text";
        std::string said;
        for (Layout layout : {Layout::Raw, Layout::Canonical}) {
            platform::WorkControl counted;
            const HexDumpFile::Result r = dump(src, small + "/out.txt", layout, &counted);
            said += "status " + std::to_string(int(r.status)) + (r.error == ENOSPC ? " full" : " other") + " dumped " +
                    std::to_string(counted.done()) + "; ";
        }
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(small)) ++entries;
        return said + "entries " + std::to_string(entries) + ", " + readAll(small + "/out.txt");
    });
    const std::string refused =
        "status " + std::to_string(int(HexDumpFile::Status::TargetUnwritable)) + " full dumped 0; ";
    EXPECT_EQ(answer, refused + refused + "entries 1, earlier text");
}

// Runs a program with an argument vector, its output thrown away; its exit status, or -1.
int runQuietly(std::vector<std::string> argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Mounts the file system in `image` at `at` through a loop device that goes
// when the mount does; "" or why not. For a child in mounts of its own. The
// device's node is made at `ownNode` where /dev has none for it.
std::string mountImage(const std::string& image, const std::string& ownNode, const char* type, const std::string& at,
                       const char* options) {
    std::string node;
    platform::UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) return std::string("loop-control: ") + std::strerror(errno);
    platform::UniqueFd backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    platform::UniqueFd loop;
    // Another test may take the free device between the asking and the use.
    for (int attempt = 0; attempt < 20 && !loop; ++attempt) {
        const int n = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (n < 0) break;
        node = "/dev/loop" + std::to_string(n);
        if (::access(node.c_str(), F_OK) != 0) {
            node = ownNode;
            ::unlink(node.c_str());
            if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, unsigned(n))) != 0) break;
        }
        loop.reset(::open(node.c_str(), O_RDWR | O_CLOEXEC));
        loop_config config{};
        config.fd = unsigned(backing.get());
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (loop && ::ioctl(loop.get(), LOOP_CONFIGURE, &config) != 0) loop.reset();
    }
    control.reset();
    backing.reset();
    if (!loop) return "no free loop device";
    const bool mounted = ::mount(node.c_str(), at.c_str(), type, 0, options) == 0;
    const int error = errno;
    loop.reset();
    return mounted ? "" : std::string("mount: ") + std::strerror(error);
}

// A file system that compresses what is written holds a dump longer than
// its free space, as text of digits packs to about half: the dump is
// saved, not refused for a length the disk never has to hold.
TEST_F(Dump, ACompressingDiskTakesADumpLongerThanItsFreeSpace) {
    const std::string src = dir + "/data";
    std::string bytes(48 << 20, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(&bytes[i], &v, 8);
    }
    std::ofstream(src, std::ios::binary) << bytes;
    const std::string image = dir + "/disk.img", small = dir + "/small";
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    std::ofstream(image).close();
    ASSERT_EQ(::truncate(image.c_str(), 160 << 20), 0);
    ASSERT_EQ(runQuietly({"mkfs.btrfs", "-q", "-f", image}), 0) << "mkfs.btrfs is needed (btrfs-progs)";
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string why = mountImage(image, dir + "/loop", "btrfs", small, "compress=zstd:1");
        if (!why.empty()) return "setup: " + why;
        struct statvfs fs {};
        ::statvfs(small.c_str(), &fs);
        if (std::uint64_t(fs.f_bavail) * fs.f_frsize >= 2 * bytes.size())
            return "setup: the disk has room for the text";
        const HexDumpFile::Result r = dump(src, small + "/out.txt", Layout::Raw);
        std::string said = "status " + std::to_string(int(r.status)) + " (" + r.error.text() + ")";
        if (r.status == HexDumpFile::Status::Saved)
            said += readAll(small + "/out.txt") == HexDumpFormatter::format(Layout::Raw, bytes) ? ", whole" : ", wrong";
        return said;
    });
    EXPECT_EQ(answer, "status 0 (Success), whole");
}

// A dump killed while it writes: the earlier file at the name is whole and
// nothing else is left in the folder, however large the dump was to be.
// A save killed as it replaced the file the dialog showed, once the new
// dump took the name and before the replaced file was gone, leaves that file
// under a hidden name; the next save into the folder removes it, and
// nothing of the earlier saves stays.
TEST_F(Dump, WhatAKilledReplacingSaveLeftGoesWithTheNextSave) {
    const std::string src = write("data.bin", "0123456789");
    struct Kill {
        const char* step;
        long syscallNumber;
        int call;
    } const kills[] = {{"the replaced file moved away", SYS_renameat2, 2}, {"about to be removed", SYS_unlinkat, 1}};
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.step);
        const std::string out = write("dump.txt", "earlier text");
        const std::string said = testsupport::killAtSyscall(
            k.syscallNumber,
            [&](int n, const seccomp_data&) {
                return n == k.call ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
            },
            [&] { return dump(src, out, Layout::Raw).status == HexDumpFile::Status::Saved ? 0 : 1; });
        ASSERT_EQ(said, "killed at call " + std::to_string(k.call));
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
        ASSERT_GT(names.size(), 2u) << "the kill left nothing";
        EXPECT_EQ(dump(src, out, Layout::Raw).status, HexDumpFile::Status::Saved);
        names.clear();
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"data.bin", "dump.txt"}));
    }
}

TEST_F(Dump, ADumpKilledOnTheWayLeavesTheFolderAsItWas) {
    const std::string src = dir + "/big.bin";
    {
        std::ofstream f(src, std::ios::binary);
        f.seekp((256 << 20) - 1);
        f << 'x';
    }
    const std::string out = write("out.txt", "earlier text");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::WorkControl control;
        // The process stops itself once the dump has written its first
        // text, so the kill comes while the temporary file holds some.
        std::thread watcher([&] {
            while (control.done() == 0) std::this_thread::yield();
            ::kill(::getpid(), SIGSTOP);
        });
        watcher.detach();
        dump(src, out, Layout::Raw, &control);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the dump ended before it could be killed on the way";
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "out.txt"}));
    EXPECT_EQ(readAll(out), "earlier text");
}

}  // namespace
