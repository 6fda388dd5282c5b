// Whole-buffer transfers: a signal in the middle, a pipe that hands bytes
// over piece by piece, the end of a file and a reader that went away.
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using platform::FdTransfer;

void nothing(int) {}

// A pipe whose ends close with the test.
struct Pipe {
    platform::UniqueFd ends[2];
    Pipe() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::pipe(fds), 0);
        ends[0].reset(fds[0]);
        ends[1].reset(fds[1]);
    }
    int readEnd() const { return ends[0].get(); }
    int writeEnd() const { return ends[1].get(); }
};

// A handler installed without SA_RESTART, so that a blocked call returns EINTR.
struct InterruptingSignal {
    struct sigaction old {};
    InterruptingSignal() {
        struct sigaction sa {};
        sa.sa_handler = nothing;
        ::sigemptyset(&sa.sa_mask);
        ::sigaction(SIGUSR1, &sa, &old);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &old, nullptr); }
};

TEST(FdIo, ReadFullWaitsOutASignalAndPiecemealWrites) {
    InterruptingSignal signal;
    Pipe p;
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        // The reader is blocked by now; the signal interrupts its read.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const char* piece : {"abc", "defg", "h"}) {
            ASSERT_TRUE(platform::writeFull(p.writeEnd(), piece, std::char_traits<char>::length(piece)).ok());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char buf[8] = {};
    const FdTransfer t = platform::readFull(p.readEnd(), buf, sizeof buf);
    writer.join();
    EXPECT_TRUE(t.ok()) << t.error;
    EXPECT_EQ(std::string(buf, t.bytes), "abcdefgh");
}

TEST(FdIo, ReadsStopAtTheEndOfTheFile) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const int fd = ::fileno(f);
    ASSERT_TRUE(platform::pwriteFull(fd, "0123456789", 10, 0).ok());
    char buf[16] = {};
    const FdTransfer at = platform::preadFull(fd, buf, sizeof buf, 6);
    EXPECT_TRUE(at.ok());
    EXPECT_EQ(std::string(buf, at.bytes), "6789");
    EXPECT_EQ(platform::preadFull(fd, buf, sizeof buf, 20).bytes, 0u);

    std::string all;
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(platform::readToEnd(fd, all, 7), 0);
    EXPECT_EQ(all, "0123456");  // no more than asked for
    EXPECT_EQ(platform::readToEnd(fd, all), 0);
    EXPECT_EQ(all, "0123456789");
    std::fclose(f);
}

TEST(FdIo, ErrorsCarryTheirErrnoAndTheBytesMovedBeforeThem) {
    Pipe p;
    p.ends[0].reset();
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const FdTransfer w = platform::writeFull(p.writeEnd(), "x", 1);
    ::sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(w.error, EPIPE);
    EXPECT_EQ(w.bytes, 0u);

    char c;
    const FdTransfer r = platform::readFull(p.writeEnd(), &c, 1);  // the writing end cannot be read
    EXPECT_EQ(r.error, EBADF);
    std::string out;
    EXPECT_EQ(platform::readToEnd(-1, out), EBADF);
}

}  // namespace
