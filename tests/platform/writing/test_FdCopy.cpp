#include "platform/writing/FdCopy.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/system/WorkControl.h"
#include "support/PrivateMounts.h"
#include "support/ScrambledBytes.h"
#include "support/ScratchTree.h"
#include "support/SyscallRefusal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::copyBytes;
using platform::FdTransfer;
using platform::kAtFilePosition;
using platform::kUpToTheEnd;
using platform::UniqueFd;

class FdCopy : public ScratchTree {
protected:
    FdCopy() : ScratchTree("fdcopy") {}
};

std::string patterned(std::size_t size) { return testsupport::scrambledBytes(size, 2463534242u); }

std::string contentOf(int fd) {
    std::string s;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "(no stat)";
    s.resize(static_cast<std::size_t>(st.st_size));
    platform::preadFull(fd, s.data(), s.size(), 0);
    return s;
}

enum class Source { File, Pipe, Proc };

struct Case {
    const char* name;
    Source source;
    int refusedWith;     // 0: copy_file_range as the kernel has it
    std::size_t size;    // of a file or pipe source
    off_t positionedAt;  // the source's file position before the copy
    std::int64_t fromAt;
    std::int64_t toAt;
    std::uint64_t count;
    platform::SystemError error;
};

constexpr std::size_t kBig = (std::size_t(3) << 20) + 17;  // three buffers and a bit

constexpr platform::SystemError kEnded = platform::SystemError::Reason::SourceEnded;

const Case kCases[] = {
    {"SameFileSystemFromTheFilePositionToTheEnd", Source::File, 0, kBig, 100, kAtFilePosition, kAtFilePosition,
     kUpToTheEnd, 0},
    {"ARangeAtOffsets", Source::File, 0, 100000, 0, 1000, 3, 70000, 0},
    {"ARangePastTheEndOfTheSource", Source::File, 0, 100000, 0, 90000, 0, 20000, kEnded},
    {"AnOffsetPastTheEndOfTheSource", Source::File, 0, 100000, 0, 200000, 0, 10, kEnded},
    {"NothingAsked", Source::File, 0, 100000, 0, 10, 0, 0, 0},
    {"AnEmptyFile", Source::File, 0, 0, 0, kAtFilePosition, kAtFilePosition, kUpToTheEnd, 0},
    {"APipeToItsEnd", Source::Pipe, 0, kBig, 0, kAtFilePosition, kAtFilePosition, kUpToTheEnd, 0},
    {"APipeShorterThanAsked", Source::Pipe, 0, kBig, 0, kAtFilePosition, 5, kBig + 1, kEnded},
    {"AProcFileToItsEnd", Source::Proc, 0, 0, 0, kAtFilePosition, kAtFilePosition, kUpToTheEnd, 0},
    {"AProcFileRange", Source::Proc, 0, 0, 0, 5, kAtFilePosition, 20, 0},
    {"AKernelWithoutTheCallToTheEnd", Source::File, ENOSYS, kBig, 100, kAtFilePosition, kAtFilePosition, kUpToTheEnd,
     0},
    {"AKernelWithoutTheCallARange", Source::File, ENOSYS, 100000, 0, 1000, 3, 70000, 0},
    {"AnotherFileSystemARange", Source::File, EXDEV, kBig, 0, 17, 1 << 20, kBig - 17, 0},
    {"AnotherFileSystemASourceShorterThanAsked", Source::File, EXDEV, 100000, 0, 90000, 0, 20000, kEnded},
    {"AFileSystemThatCannotToTheEnd", Source::File, EOPNOTSUPP, kBig, 0, kAtFilePosition, kAtFilePosition, kUpToTheEnd,
     0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FdCopyCase : public FdCopy, public ::testing::WithParamInterface<Case> {};

TEST_P(FdCopyCase, CopiesWhatIsAskedWhereverTheKernelRefuses) {
    const std::string head = "head of the copy";
    const Case& c = GetParam();
    std::string content;
    UniqueFd from;
    std::thread writer;
    if (c.source == Source::Proc) {
        from.reset(::open("/proc/version", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(from.valid());
        platform::readToEnd(from.get(), content);
        ASSERT_FALSE(content.empty());
        ASSERT_EQ(::lseek(from.get(), 0, SEEK_SET), 0);
    } else {
        content = patterned(c.size);
    }
    if (c.source == Source::File) {
        const std::string path = p("source");
        from.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(from.valid());
        ASSERT_TRUE(platform::writeFull(from.get(), content.data(), content.size()).ok());
        ASSERT_EQ(::lseek(from.get(), c.positionedAt, SEEK_SET), c.positionedAt);
    }
    UniqueFd writeEnd;
    if (c.source == Source::Pipe) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        from.reset(fds[0]);
        writeEnd.reset(fds[1]);
        // More than a pipe holds: the copy reads while this writes.
        writer = std::thread([&] {
            platform::writeFull(writeEnd.get(), content.data(), content.size());
            writeEnd.reset();
        });
    }
    const std::string destination = p("destination");
    UniqueFd to(::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(to.valid());
    ASSERT_TRUE(platform::writeFull(to.get(), head.data(), head.size()).ok());

    platform::FdCopied r;
    const auto copy = [&] { r = copyBytes(from.get(), c.fromAt, to.get(), c.toAt, c.count); };
    if (c.refusedWith == 0) {
        copy();
    } else {
        int direct = 0;
        ASSERT_TRUE(testsupport::withSyscallRefused(SYS_copy_file_range, c.refusedWith, [&] {
            // The refusal holds on this thread: the copy meets it.
            loff_t in = 0, out = 0;
            direct = ::copy_file_range(from.get(), &in, to.get(), &out, 1, 0) < 0 ? errno : 0;
            copy();
        }));
        EXPECT_EQ(direct, c.refusedWith);
    }
    if (writer.joinable()) writer.join();

    const std::size_t start =
        c.fromAt == kAtFilePosition ? static_cast<std::size_t>(c.positionedAt) : static_cast<std::size_t>(c.fromAt);
    const std::size_t available = start < content.size() ? content.size() - start : 0;
    const std::size_t expected =
        c.count == kUpToTheEnd ? available : std::min<std::size_t>(available, static_cast<std::size_t>(c.count));
    EXPECT_EQ(r.error, c.error) << r.error.text();
    EXPECT_EQ(r.bytes, expected);
    // What was copied lands where it was asked to, over what was there.
    std::string want = head;
    const std::size_t at = c.toAt == kAtFilePosition ? head.size() : static_cast<std::size_t>(c.toAt);
    if (want.size() < at + expected) want.resize(at + expected, '\0');
    want.replace(at, expected, content.substr(std::min(start, content.size()), expected));
    EXPECT_TRUE(contentOf(to.get()) == want) << "the destination differs";
    // A file position moves by what was copied, and only when it was used.
    EXPECT_EQ(::lseek(to.get(), 0, SEEK_CUR), off_t(c.toAt == kAtFilePosition ? head.size() + expected : head.size()));
    if (c.source != Source::Pipe) {
        EXPECT_EQ(::lseek(from.get(), 0, SEEK_CUR),
                  off_t(c.fromAt == kAtFilePosition ? start + expected : std::size_t(c.positionedAt)));
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, FdCopyCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk is said as such, in the kernel's copy and in the buffer's,
// and what did fit is in place.
TEST_F(FdCopy, AFullDiskIsSaidAsSuch) {
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string small = p("small");
        if (::mkdir(small.c_str(), 0700) != 0) return "setup: mkdir";
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("setup: mount: ") + std::strerror(errno);
        std::string said;
        const std::string content = patterned(std::size_t(700) << 10);
        // Alongside on the small disk, the kernel copies; from outside, it
        // refuses another file system and the buffer copies. The source
        // left on the small disk keeps it nearly full for the second.
        for (const std::string& source : {small + "/source", p("source")}) {
            UniqueFd from(::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (!from.valid() || !platform::writeFull(from.get(), content.data(), content.size()).ok())
                return "setup: source";
            const std::string target = small + "/copy";
            ::unlink(target.c_str());
            UniqueFd to(::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            const platform::FdCopied r = copyBytes(from.get(), 0, to.get(), 0, content.size());
            const std::string copied = contentOf(to.get());
            said += r.error.text() + (r.bytes < content.size() ? " short" : " whole") +
                    (copied.size() >= r.bytes && copied.compare(0, r.bytes, content, 0, r.bytes) == 0 ? " in place;"
                                                                                                      : " garbled;");
        }
        ::umount(small.c_str());
        return said;
    });
    if (answer.rfind("setup:", 0) == 0) GTEST_SKIP() << answer;
    const std::string full = std::strerror(ENOSPC);
    EXPECT_EQ(answer, full + " short in place;" + full + " short in place;");
}

// A sparse file: 8 KiB of data in a 64 MiB file. Only its data takes
// blocks in the copy, which has the source's length and reads the same; a
// hole copied over bytes a destination already has is written as zeros.
struct SparseCase {
    const char* name;
    bool onTmpfs;
    std::size_t destinationHas;  // bytes of the destination before the copy
};

const SparseCase kSparseCases[] = {
    {"AFreshCopy", false, 0},
    {"AFreshCopyOnTmpfs", true, 0},
    {"OverADestinationWithBytesWhereTheSourceHasHoles", false, std::size_t(1) << 20},
};

void PrintTo(const SparseCase& c, std::ostream* os) { *os << c.name; }

class FdCopySparse : public FdCopy, public ::testing::WithParamInterface<SparseCase> {};

TEST_P(FdCopySparse, ASparseFileIsCopiedAsItsDataAlone) {
    constexpr off_t kLength = off_t(64) << 20;
    const std::string data = patterned(8192);
    const SparseCase& c = GetParam();
    std::string where = dir;
    if (c.onTmpfs) {
        const std::string rel = "tmpfs";
        if (!exists(rel)) folder(rel);
        if (mounts.empty() && ::mount("vantorel-test", p(rel).c_str(), "tmpfs", 0, "size=16m") == 0)
            mounts.push_back(p(rel));
        if (mounts.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
        where = p(rel);
    }
    const std::string source = where + "/sparse", target = where + "/copy";
    ::unlink(target.c_str());
    UniqueFd from(::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(from.valid());
    ASSERT_TRUE(platform::pwriteFull(from.get(), data.data(), 4096, off_t(1) << 20).ok());
    ASSERT_TRUE(platform::pwriteFull(from.get(), data.data() + 4096, 4096, off_t(40) << 20).ok());
    ASSERT_EQ(::ftruncate(from.get(), kLength), 0);
    UniqueFd to(::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(to.valid());
    const std::string before = patterned(c.destinationHas);
    ASSERT_TRUE(platform::writeFull(to.get(), before.data(), before.size()).ok());
    ASSERT_EQ(::lseek(to.get(), 0, SEEK_SET), 0);

    const platform::FdCopied r = copyBytes(from.get(), kAtFilePosition, to.get(), kAtFilePosition, kUpToTheEnd);
    EXPECT_FALSE(r.error) << r.error.text();
    EXPECT_EQ(r.bytes, std::uint64_t(kLength));
    struct stat st {};
    ASSERT_EQ(::fstat(to.get(), &st), 0);
    EXPECT_EQ(st.st_size, kLength);
    // The data and what the destination had in place of holes, with some
    // room for the file system's own blocks: far below the length.
    EXPECT_LE(std::uint64_t(st.st_blocks) * 512, c.destinationHas + (std::size_t(256) << 10))
        << "the holes were filled";
    EXPECT_EQ(::lseek(to.get(), 0, SEEK_CUR), kLength);
    EXPECT_EQ(::lseek(from.get(), 0, SEEK_CUR), kLength);
    std::string want(static_cast<std::size_t>(kLength), '\0');
    want.replace(std::size_t(1) << 20, 4096, data, 0, 4096);
    want.replace(std::size_t(40) << 20, 4096, data, 4096, 4096);
    EXPECT_TRUE(contentOf(to.get()) == want) << "the copy reads otherwise than the source";
}

INSTANTIATE_TEST_SUITE_P(Sparse, FdCopySparse, ::testing::ValuesIn(kSparseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FdCopy, AStopIsHeardBetweenTwoSlices) {
    const std::string content = patterned(std::size_t(3) << 20);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd from(fds[0]), writeEnd(fds[1]);
    const std::string destination = p("destination");
    UniqueFd to(::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(to.valid());

    platform::WorkControl asked;
    asked.requestStop();
    const platform::FdCopied before = copyBytes(from.get(), kAtFilePosition, to.get(), 0, kUpToTheEnd, &asked);
    EXPECT_TRUE(before.error.is(platform::SystemError::Reason::Stopped)) << before.error.text();
    EXPECT_EQ(before.bytes, 0u);

    // Asked once the first slice is in place: the copy ends at a slice's
    // end, a stop and not the end of the source.
    platform::WorkControl control;
    const std::size_t slice = std::size_t(1) << 20;
    std::thread writer([&] {
        platform::writeFull(writeEnd.get(), content.data(), slice);
        struct stat st {};
        while (::fstat(to.get(), &st) == 0 && std::size_t(st.st_size) < slice) std::this_thread::yield();
        control.requestStop();
        platform::writeFull(writeEnd.get(), content.data() + slice, content.size() - slice);
        writeEnd.reset();
    });
    const platform::FdCopied r = copyBytes(from.get(), kAtFilePosition, to.get(), 0, kUpToTheEnd, &control);
    std::string rest;
    platform::readToEnd(from.get(), rest);  // lets the writer finish
    writer.join();
    EXPECT_TRUE(r.error.is(platform::SystemError::Reason::Stopped)) << r.error.text();
    EXPECT_GE(r.bytes, slice);
    EXPECT_LT(r.bytes, content.size());
    EXPECT_TRUE(contentOf(to.get()) == content.substr(0, r.bytes));
}

// ECANCELED from the kernel (a file system whose operation was cancelled:
// a network share's request, an io_uring) is its failure, never taken for
// the user's stop, which would end the work without a word.
TEST_F(FdCopy, AKernelsCancelIsNoStopOfTheUsers) {
    const std::string content = patterned(100000);
    UniqueFd from(::open(p("source").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(platform::writeFull(from.get(), content.data(), content.size()).ok());
    UniqueFd to(::open(p("destination").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(to.valid());
    platform::FdCopied r;
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_copy_file_range, ECANCELED,
                                                [&] { r = copyBytes(from.get(), 0, to.get(), 0, content.size()); }));
    EXPECT_EQ(r.error, platform::SystemError(ECANCELED)) << r.error.text();
    EXPECT_FALSE(r.error.is(platform::SystemError::Reason::Stopped));
}

}  // namespace

// Every user attribute is copied, however long the file's list of them or
// any one value: on tmpfs a file may hold more than a few KiB of names, and
// values up to the kernel's 64 KiB. Our temporary mark alone stays behind.
TEST_F(FdCopy, EveryUserAttributeIsCopiedWhateverTheListsOrValuesLength) {
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string disk = p("disk");
        if (::mkdir(disk.c_str(), 0700) != 0) return "setup: mkdir";
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0)
            return std::string("setup: mount: ") + std::strerror(errno);
        UniqueFd from(::open((disk + "/from").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        UniqueFd to(::open((disk + "/to").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!from.valid() || !to.valid()) return "setup: open";
        struct Attribute {
            std::string name, value;
        };
        std::vector<Attribute> attributes;
        // 40 names of 200 bytes: a list of over 8 KiB.
        for (int i = 0; i < 40; ++i)
            attributes.push_back({"user." + std::string(190, char('a' + i % 26)) + std::to_string(1000 + i),
                                  "value " + std::to_string(i)});
        attributes.push_back({"user.big", patterned(20000)});
        attributes.push_back({"user.largest", patterned(65536)});
        for (const Attribute& a : attributes)
            if (::fsetxattr(from.get(), a.name.c_str(), a.value.data(), a.value.size(), 0) != 0)
                return "setup: fsetxattr " + a.name.substr(0, 12) + ": " + std::strerror(errno);
        const std::string mark = "x\ny";
        if (::fsetxattr(from.get(), "user.vantorel.temporary", mark.data(), mark.size(), 0) != 0) return "setup: mark";
        platform::copyUserAttributes(from.get(), to.get());
        std::string said;
        for (const Attribute& a : attributes) {
            std::string value(65536, '\0');
            const ssize_t n = ::fgetxattr(to.get(), a.name.c_str(), value.data(), value.size());
            if (n < 0) said += "missing " + a.name.substr(0, 12) + ";";
            else if (value.substr(0, std::size_t(n)) != a.value)
                said += "changed " + a.name.substr(0, 12) + ";";
        }
        if (::fgetxattr(to.get(), "user.vantorel.temporary", nullptr, 0) >= 0) said += "mark copied;";
        return said.empty() ? "all copied" : said;
    });
    if (answer.rfind("setup:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "all copied");
}
