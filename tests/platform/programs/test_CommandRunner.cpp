/*
 * Tests CommandRunner::run. It starts a program from an argv vector without a shell and returns a
 * Result holding the start state, the exit status or signal, the captured output, and flags for
 * time-out and truncation. Options choose where output goes (captured, a file opened by path, or a
 * descriptor the caller passes in), whether standard error is merged, how line ends are converted,
 * a time-out that ends the whole process group, and a limit on captured bytes. The tests drive
 * real programs such as printf, sh, yes and ls, and keep their files in a scratch folder.
 */
#include "platform/programs/CommandRunner.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "support/CoreTestSupport.h"

using platform::CommandRunner;

TEST(CommandRunner, ArgumentsReachTheProgramUntouched) {
    const std::vector<std::string> args = {"with space", "it's", "\"dq\"", "$HOME",     "a;b",
                                           "`id`",       "*",    "",       "new\nline", "\xff\xfe"};
    // printf with the format %s\0 echoes each argument followed by a NUL byte, so any splitting,
    // quoting or expansion would show in the output.
    std::vector<std::string> argv = {"printf", "%s\\0"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = CommandRunner::run(argv);
    ASSERT_TRUE(r.succeeded()) << r.spawnError.text();
    std::string expected;
    for (const auto& a : args) expected += a + std::string(1, '\0');
    EXPECT_EQ(r.output, expected);
}

TEST(CommandRunner, ReportsStatusAndMissingPrograms) {
    auto failed = CommandRunner::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.output, "out\n");  // standard error discarded by default

    CommandRunner::Options merged;
    merged.mergeStderr = true;
    EXPECT_EQ(CommandRunner::run({"sh", "-c", "echo out; echo err >&2"}, merged).output, "out\nerr\n");

    auto missing = CommandRunner::run({"/nonexistent/program", "x"});
    EXPECT_FALSE(missing.started);
    // A missing program is reported through spawnError with the errno value, not as an exit
    // status, and an empty argv never starts.
    EXPECT_EQ(missing.spawnError, ENOENT);
    EXPECT_FALSE(CommandRunner::run({}).started);

    auto killed = CommandRunner::run({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.termSignal, SIGTERM);
    // A death by signal sets termSignal and leaves exitStatus at -1.
    EXPECT_EQ(killed.exitStatus, -1);
}

TEST(CommandRunner, TimeOutEndsTheWholeProcessGroup) {
    testsupport::ScratchFolder tmp;
    CommandRunner::Options o;
    o.timeout = std::chrono::milliseconds(200);
    // The grandchild would write its mark after the time-out if it survived.
    std::string mark = tmp / "mark";
    // The mark path reaches the script as $0. The subshell sleeps 1 s before creating the file,
    // well after the 200 ms time-out.
    auto r = CommandRunner::run({"sh", "-c", "(sleep 1; : > \"$0\") & sleep 30", mark}, o);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
    ::sleep(2);
    EXPECT_EQ(::access(mark.c_str(), F_OK), -1);
}

TEST(CommandRunner, OutputToFileOrDescriptorWithLineEnds) {
    testsupport::ScratchFolder tmp;
    CommandRunner::Options toFile;
    toFile.outputPath = tmp / "dump (hexa).txt";
    // The file is filled with longer text first to show that it gets truncated and not overwritten
    // in place.
    ASSERT_TRUE(coretest::writeFile(toFile.outputPath, "old contents that are longer"));
    auto r = CommandRunner::run({"printf", "a\\nb\\r\\nc"}, toFile);
    EXPECT_TRUE(r.succeeded());
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(coretest::readFile(toFile.outputPath), "a\nb\r\nc");  // truncated, bytes kept

    // CarriageReturn turns both \n and \r\n into \r, and a lone \r stays as it is.
    toFile.lineEnds = CommandRunner::LineEnds::CarriageReturn;
    EXPECT_TRUE(CommandRunner::run({"printf", "a\\nb\\r\\nc\\r"}, toFile).succeeded());
    EXPECT_EQ(coretest::readFile(toFile.outputPath), "a\rb\rc\r");

    // The file is never written through a link planted at its name.
    ASSERT_TRUE(coretest::writeFile(tmp / "victim", "keep"));
    // trap is a symbolic link to victim. run must refuse to open it and report a failure to start
    // instead of writing through it.
    ASSERT_EQ(::symlink("victim", (tmp / "trap").c_str()), 0);
    toFile.outputPath = tmp / "trap";
    auto trapped = CommandRunner::run({"printf", "x"}, toFile);
    EXPECT_FALSE(trapped.started);
    EXPECT_NE(trapped.spawnError, 0);
    EXPECT_EQ(coretest::readFile(tmp / "victim"), "keep");

    platform::UniqueFd fd(::open((tmp / "fd.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_GE(fd.get(), 0);
    CommandRunner::Options toFd;
    // With outputFd the runner writes into the caller's descriptor and must leave it open
    // afterwards.
    toFd.outputFd = fd.get();
    toFd.lineEnds = CommandRunner::LineEnds::LineFeed;
    // LineFeed turns a lone \r and \r\n into \n, so 1\r2\r\n3 becomes 1\n2\n3.
    EXPECT_TRUE(CommandRunner::run({"printf", "1\\r2\\r\\n3"}, toFd).succeeded());
    EXPECT_EQ(::write(fd.get(), "!", 1), 1);  // still the caller's, still open
    EXPECT_EQ(coretest::readFile(tmp / "fd.txt"), "1\n2\n3!");
}

TEST(CommandRunner, LineEndConversion) {
    using LE = CommandRunner::LineEnds;
    struct Case {
        std::string in;
        LE mode;
        std::string out;
    } cases[] = {
        {"a\r\nb\nc\rd", LE::CarriageReturn, "a\rb\rc\rd"},
        {"a\r\nb\nc\rd", LE::LineFeed, "a\nb\nc\nd"},
        {"a\r\nb\nc\rd", LE::Keep, "a\r\nb\nc\rd"},
        {"\r\r\n\n", LE::LineFeed, "\n\n\n"},
        {"end\r", LE::LineFeed, "end\n"},
        {"", LE::CarriageReturn, ""},
    };
    // In LineFeed mode, \r\r\n\n reads as a lone \r, then the \r\n pair, then \n, which gives
    // three newlines.
    for (const auto& c : cases) EXPECT_EQ(CommandRunner::convertLineEnds(c.in, c.mode), c.out);
}

TEST(CommandRunner, LargeOutputIsNotCutOrReordered) {
    // Over many pipe buffers, with "\r\n" pairs falling across read boundaries.
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(60);
    o.lineEnds = CommandRunner::LineEnds::LineFeed;
    // 40000 lines of 8 to 12 bytes add up to several hundred kilobytes, far more than one pipe
    // buffer.
    auto r = CommandRunner::run(
        {"sh", "-c", "i=0; while [ $i -lt 40000 ]; do printf 'line %d\\r\\n' $i; i=$((i+1)); done"}, o);
    ASSERT_TRUE(r.succeeded());
    std::string expected;
    for (int i = 0; i < 40000; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(r.output, expected);
}

TEST(CommandRunner, BackgroundLeftoverHoldingOutputIsNotATimeOut) {
    // Launchers end at once but leave a process that still holds the output;
    // the run must neither wait for it up to the time-out nor kill it.
    testsupport::ScratchFolder tmp;
    const std::string pidFile = tmp / "pid";
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(20);
    auto start = std::chrono::steady_clock::now();
    auto r = CommandRunner::run({"sh", "-c", "echo hi; sleep 60 & echo $! > \"$0\"; exit 0", pidFile}, o);
    // The 15 s bound sits below the 20 s time-out, so a run that waited for the leftover to close
    // the pipe would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(r.succeeded());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, "hi\n");
    pid_t leftover = static_cast<pid_t>(std::atoi(coretest::readFile(pidFile).c_str()));
    ASSERT_GT(leftover, 0);
    EXPECT_EQ(::kill(leftover, 0), 0);  // still running
    ::kill(leftover, SIGKILL);
}

TEST(CommandRunner, CaptureIsCappedAndSaysSo) {
    CommandRunner::Options o;
    // 1 << 20 is 1048576 bytes.
    o.maxCapture = 1 << 20;
    o.timeout = std::chrono::seconds(20);
    const auto start = std::chrono::steady_clock::now();
    // A program that would print without end.
    auto r = CommandRunner::run({"yes", "0123456789"}, o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(r.outputTruncated);
    EXPECT_FALSE(r.timedOut);
    // A capped capture does not count as success, even though no time-out fired.
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.output.size(), o.maxCapture);
    // The cap keeps the start of the output, which is whole 11-byte lines.
    EXPECT_EQ(r.output.substr(0, 11), "0123456789\n");

    auto small = CommandRunner::run({"printf", "%s", "short"}, o);
    EXPECT_FALSE(small.outputTruncated);
    EXPECT_EQ(small.output, "short");
}

TEST(CommandRunner, TheChildInheritsNoDescriptorButTheStandardThree) {
    testsupport::ScratchFolder dir;
    // Opened without close-on-exec, as a careless library might.
    platform::UniqueFd opened(::open((dir / "f").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_GE(opened.get(), 0);
    // A number far above what ls opens for itself.
    platform::UniqueFd leaked(::dup2(opened.get(), 99));
    opened.reset();
    ASSERT_EQ(leaked.get(), 99);
    auto r = CommandRunner::run({"sh", "-c", "ls /proc/self/fd"});
    leaked.reset();
    ASSERT_TRUE(r.succeeded());
    // ls lists its own descriptors through /proc/self/fd, and the absence of 99 means the runner
    // closed it before exec.
    EXPECT_EQ(r.output.find("99\n"), std::string::npos) << r.output;
}
