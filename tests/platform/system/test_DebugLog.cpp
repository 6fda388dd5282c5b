/*
 * Checks that debugLog writes to stderr only when VANTOREL_DEBUG was set to a non-empty value when
 * the program started. Each call must write one "vantorel: site: detail" line with control bytes
 * escaped, and lines from concurrent threads must never interleave. Output is captured with
 * gtest's stderr capture around the calls. The same tests run in two builds, so every expectation
 * is written against switchedOn rather than a fixed answer.
 */
#include "platform/system/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// This source builds two programs: one asks for the log (DEBUG_LOG in its
// CMakeLists), one does not. Each checks the behaviour its own environment
// asks for.
namespace {

// The log counts as on only when the variable is set and its value is non-empty.
bool switchedOn() {
    const char* v = std::getenv("VANTOREL_DEBUG");
    return v && *v;
}

// Returns exactly what one call wrote to stderr.
std::string logged(std::string_view site, std::string_view detail) {
    testing::internal::CaptureStderr();
    platform::debugLog(site, detail);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// Every other test program runs as the program's user does: without the log.
TEST(DebugLog, IsOnOnlyInTheTestProgramsThatAskForIt) {
    // VANTOREL_DEBUG_LOG_ASKED is a macro set by the build, telling this program which of the two
    // builds it is.
    EXPECT_EQ(platform::debugLogEnabled(), VANTOREL_DEBUG_LOG_ASKED == 1);
}

TEST(DebugLog, WritesSiteAndDetailOnlyWhenSwitchedOn) {
    EXPECT_EQ(platform::debugLogEnabled(), switchedOn());
    const std::string line = logged("ReleaseUnpacker::Step", "basic_string::_M_create");
    EXPECT_EQ(line, switchedOn() ? "vantorel: ReleaseUnpacker::Step: basic_string::_M_create\n" : "");
}

// The variable is flipped from its start state, one line is logged, and then the variable is
// restored so later tests see the original environment. The output must still follow the start
// state.
TEST(DebugLog, TheSwitchIsReadOnceAtStart) {
    const bool atStart = switchedOn();
    if (atStart) unsetenv("VANTOREL_DEBUG");
    else
        setenv("VANTOREL_DEBUG", "1", 1);
    const std::string line = logged("site", "detail");
    if (atStart) setenv("VANTOREL_DEBUG", "1", 1);
    else
        unsetenv("VANTOREL_DEBUG");
    EXPECT_EQ(!line.empty(), atStart);
}

TEST(DebugLog, ControlCharactersCannotBreakTheLine) {
    // Newline, escape, tab and DEL are written as \xNN, so a detail can neither start a new line
    // nor send a terminal sequence. Printable bytes such as "[2J" pass through unchanged.
    EXPECT_EQ(logged("a\nsite", "name\x1b[2Jx\t\x7f"),
              switchedOn() ? "vantorel: a\\x0asite: name\\x1b[2Jx\\x09\\x7f\n" : "");
}

// 8 threads each write 50 lines of over 3000 bytes. Every line must begin with the prefix and end
// with ": " plus the full detail, so no piece of one line may land inside another.
TEST(DebugLog, LinesFromThreadsStayWhole) {
    const std::string detail(3000, 'd');
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) platform::debugLog("thread" + std::to_string(t), detail);
        });
    for (auto& th : threads) th.join();
    const std::string all = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < all.size(); ++lines) {
        const std::size_t end = all.find('\n', start);
        // A tail without a newline would mean a torn line, and the ASSERT stops the loop there.
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(start, end - start);
        EXPECT_EQ(line.substr(0, 16), "vantorel: thread");
        EXPECT_EQ(line.substr(line.size() - detail.size() - 2), ": " + detail);
        start = end + 1;
    }
    EXPECT_EQ(lines, switchedOn() ? 400u : 0u);
}
