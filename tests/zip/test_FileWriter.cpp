/*
 * Checks zip::FileWriter on scratch files: the destination is created or replaced only at Close,
 * the old file staying whole until then and its mode carrying over. A name that is a symbolic
 * link, a folder or one of two hard links is never written through. A borrowed descriptor is
 * written but left open. Skipped bytes become zeros and large writes of mixed sizes arrive whole.
 * A failed write shows at Close as code -1, leaving the old file and no temporary file.
 */
#include "platform/system/UniqueFd.h"
#include "zip/FileWriter.h"

#include "platform/system/RuntimeExceptions.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

TEST(FileWriter, CreatesOrReplacesAtClose) {
    mactest::ScratchDir dir;
    zip::FileWriter fresh(dir.file("new"));
    ASSERT_TRUE(fresh.Open());
    // Opened and closed with nothing written, the writer still creates an empty file.
    EXPECT_TRUE(fresh.Close());
    EXPECT_TRUE(mactest::exists(dir.file("new")));

    mactest::writeFile(dir.file("old"), std::string(100, 'x'));
    ASSERT_EQ(::chmod(dir.file("old").c_str(), 0640), 0);
    zip::FileWriter w(dir.file("old"));
    ASSERT_TRUE(w.Open());
    // The old file stays whole until the new one is complete.
    EXPECT_EQ(mactest::fileSize(dir.file("old")), 100);
    EXPECT_TRUE(w.Write("new"));
    EXPECT_EQ(w.written(), 3);
    EXPECT_TRUE(w.Close());
    // A second Close after a successful one succeeds too.
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(mactest::readFile(dir.file("old")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode carries over
}

TEST(FileWriter, NeverWritesThroughAHardLink) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("old"), "old contents");
    ASSERT_EQ(::link(dir.file("old").c_str(), dir.file("other name").c_str()), 0);
    {
        // Writing the new file and putting it in place at Close leaves "other name" on the old
        // contents, as checked below.
        zip::FileWriter w(dir.file("old"));
        ASSERT_TRUE(w.Open());
        w.Write("whole");
        ASSERT_TRUE(w.Close());
    }
    EXPECT_EQ(mactest::readFile(dir.file("old")), "whole");
    EXPECT_EQ(mactest::readFile(dir.file("other name")), "old contents");
}

TEST(FileWriter, ABorrowedFileIsWrittenButNotClosed) {
    mactest::ScratchDir dir;
    // The descriptor is owned by the UniqueFd; the writer is only lent it.
    const platform::UniqueFd fd(::open(dir.file("tmp").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_GE(fd.get(), 0);
    {
        zip::FileWriter w(zip::FileWriter::Borrowed{fd.get()});
        ASSERT_TRUE(w.Open());
        // Forty writes of 16384 bytes make 655360 bytes, the size checked below.
        for (int i = 0; i < 40; ++i) w.Write(std::string(16384, static_cast<char>('a' + i % 26)));
        EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(::fcntl(fd.get(), F_GETFD), FD_CLOEXEC);  // still open
    EXPECT_EQ(mactest::fileSize(dir.file("tmp")), 40 * 16384);
}

TEST(FileWriter, WriteSkipWriteLeavesAGapOfZeros) {
    mactest::ScratchDir dir;
    zip::FileWriter w(dir.file("f"));
    ASSERT_TRUE(w.Open());
    EXPECT_TRUE(w.Write("abcd"));
    // Two skipped bytes after "abcd" read back as zeros before "xyz", nine bytes in all.
    EXPECT_TRUE(w.Skip(2));
    EXPECT_TRUE(w.Write("xyz"));
    EXPECT_TRUE(w.Flush());
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(mactest::readFile(dir.file("f")), std::string("abcd\0\0xyz", 9));
}

TEST(FileWriter, LargeWritesArriveWhole) {
    mactest::ScratchDir dir;
    std::string data = mactest::pattern(3 << 20);
    zip::FileWriter w(dir.file("big"));
    ASSERT_TRUE(w.Open());
    // Mixed sizes: small pieces gathered, big ones passed straight through.
    std::size_t pos = 0;
    // These pieces total 1+100+16384+1048576+7 = 1065068 bytes; the last write passes the
    // remaining 2080660 of the 3145728.
    for (std::size_t n : {1u, 100u, 16384u, 1u << 20, 7u}) {
        w.Write(data.substr(pos, n));
        pos += n;
    }
    w.Write(data.substr(pos));
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(mactest::readFile(dir.file("big")), data);
}

TEST(FileWriter, AShortWriteIsReportedAtClose) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("f"), "old contents");
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ keeps the process running when a write passes the limit.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    zip::FileWriter w(dir.file("f"));
    bool opened = w.Open();
    // One MiB against a 64 KiB limit; Write's own result is not checked, as the failure is
    // expected from Close.
    w.Write(mactest::pattern(1 << 20));
    bool closed = w.Close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(closed);
    std::int32_t code = 0;
    std::string msg;
    w.GetErrorDescription(code, msg);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(msg, "open or write error");
    // The incomplete file replaced nothing and left no temporary file.
    EXPECT_EQ(mactest::readFile(dir.file("f")), "old contents");
    // The one entry left is "f" itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileWriter, ReopeningAfterWritingReportsTheMismatch) {
    mactest::ScratchDir dir;
    zip::FileWriter w(dir.file("f"));
    ASSERT_TRUE(w.Open());
    w.Write("abc");
    ASSERT_TRUE(w.Close());
    ASSERT_TRUE(w.Open());  // starts again, while the count of bytes stays
    // The count of three bytes from the first pass no longer matches this empty second one, so
    // Close fails.
    EXPECT_FALSE(w.Close());
    EXPECT_EQ(mactest::readFile(dir.file("f")), "abc");  // the failed second pass replaced nothing
}

TEST(FileWriter, NeverWritesThroughALinkOrIntoAFolder) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("victim"), "keep me");
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("link").c_str()), 0);
    zip::FileWriter w(dir.file("link"));
    EXPECT_FALSE(w.Open());
    // After a refused Open, Write throws rather than returning false.
    EXPECT_THROW(w.Write("x"), platform::RuntimeException);
    EXPECT_EQ(mactest::readFile(dir.file("victim")), "keep me");
    zip::FileWriter folder(dir.path());
    // A folder's path is refused at Open as well.
    EXPECT_FALSE(folder.Open());
}
