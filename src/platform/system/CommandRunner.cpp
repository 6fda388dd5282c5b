/*
 * Runs a program from an argument vector with posix_spawnp, its standard input read from
 * /dev/null, and either hands its output straight to a descriptor or reads it through a pipe.
 * run() owns the child's whole life: it opens the output file when asked, spawns the child in a
 * process group of its own, then polls the pipe and a pidfd until the child has exited and the
 * pipe is closed, or a deadline passes. LineEndConverter holds a pending carriage return between
 * reads, so a CR LF split across two chunks becomes one line end. convertLineEnds uses the same
 * class on a whole string. A time-out or an over-long capture is ended by signalling the process
 * group.
 */
#include "platform/system/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// Streaming line-end conversion: a "\r" at the end of one chunk may be the
// first half of a "\r\n" split across two reads.
class LineEndConverter {
public:
    explicit LineEndConverter(CommandRunner::LineEnds mode) : mode_(mode) {}

    void feed(std::string_view in, std::string& out) {
        if (mode_ == CommandRunner::LineEnds::Keep) {
            out.append(in);
            return;
        }
        // Each CR, LF and CR LF becomes one eol: in CarriageReturn mode "a\r\nb\rc\n" becomes
        // "a\rb\rc\r".
        const char eol = mode_ == CommandRunner::LineEnds::CarriageReturn ? '\r' : '\n';
        for (char c : in) {
            // A held-back CR is written only now, once it is known whether an LF follows to be
            // swallowed.
            if (pendingCR_) {
                pendingCR_ = false;
                out += eol;
                if (c == '\n') continue;
            }
            if (c == '\r') pendingCR_ = true;
            else if (c == '\n') out += eol;
            else out += c;
        }
    }
    // A CR that ended the last chunk has no LF coming, so it is written as a line end of its own.
    void finish(std::string& out) {
        if (pendingCR_) {
            out += mode_ == CommandRunner::LineEnds::CarriageReturn ? '\r' : '\n';
            pendingCR_ = false;
        }
    }

private:
    CommandRunner::LineEnds mode_;
    bool pendingCR_ = false;
};

// Loops because write may take only part of the buffer on a pipe. A write of zero counts as
// failure, so the loop cannot spin.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A status that is neither an exit nor a signal death leaves the result as it was. A signal death
// gives exit status -1 along with the signal number.
void decodeStatus(int status, CommandRunner::Result& r) {
    if (WIFEXITED(status)) {
        r.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.exitStatus = -1;
        r.termSignal = WTERMSIG(status);
    }
}

}  // namespace

std::string CommandRunner::convertLineEnds(std::string_view text, LineEnds mode) {
    std::string out;
    out.reserve(text.size());
    LineEndConverter conv(mode);
    conv.feed(text, out);
    conv.finish(out);
    return out;
}

CommandRunner::Result CommandRunner::run(const std::vector<std::string>& argv, const Options& options) {
    Result result;
    // With an empty vector or program name, EINVAL is returned before anything is opened or
    // spawned.
    if (argv.empty() || argv[0].empty()) {
        result.spawnError = EINVAL;
        return result;
    }

    int fileFd = -1;  // output file we opened and must close
    if (options.outputFd < 0 && !options.outputPath.empty()) {
        // O_NOFOLLOW refuses a symbolic link as the final name, and O_TRUNC empties an existing
        // file before the program writes to it.
        fileFd = ::open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fileFd < 0) {
            result.spawnError = errno;
            return result;
        }
    }
    const int destFd = options.outputFd >= 0 ? options.outputFd : fileFd;  // -1: capture
    // A file needing no conversion goes straight to the child: a large dump
    // never passes through this process.
    const bool direct = destFd >= 0 && options.lineEnds == LineEnds::Keep;

    int pipeFds[2] = {-1, -1};
    // Captured or converted output needs a pipe. Both ends are close-on-exec, so the child
    // receives its write end only through the dup2 action.
    if (!direct && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.spawnError = errno;
        if (fileFd >= 0) ::close(fileFd);
        return result;
    }
    const int childOut = direct ? destFd : pipeFds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    if (options.mergeStderr) posix_spawn_file_actions_adddup2(&actions, childOut, STDERR_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors another thread opened without close-on-exec (or a library
    // left open) must not leak into the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    // The child starts with no signals blocked, and with SIGPIPE, SIGINT and SIGTERM at their
    // default action, whatever this process had set or ignored.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group, so a time-out ends whatever the program started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copy of the write end is closed at once; otherwise the pipe would never report
    // end of file after the child exits.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (rc != 0) {
        result.spawnError = rc;
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        if (fileFd >= 0) ::close(fileFd);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // -1 on old kernels: then the wait below polls by sleeping.
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    LineEndConverter conv(options.lineEnds);
    std::string chunkOut;
    bool outputOpen = pipeFds[0] >= 0;
    bool exited = false;
    int status = 0;
    bool writeFailed = false;

    // Without block, waitpid uses WNOHANG and returns at once; with it, waitpid waits for the end.
    // Only a return equal to pid marks the child as exited.
    auto reap = [&](bool block) {
        pid_t w;
        do w = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        while (w < 0 && errno == EINTR);
        if (w == pid) exited = true;
    };

    // Once the program has ended, something it left running in the
    // background may still hold the output open; its remaining output is
    // waited for only briefly, and it is neither killed nor a time-out.
    auto outputDeadline = deadline;
    while (!exited || outputOpen) {
        auto now = std::chrono::steady_clock::now();
        // After the exit, the output window is at most one second from the first pass that sees
        // the exit; min keeps later passes from pushing it further.
        if (exited) outputDeadline = std::min(outputDeadline, now + std::chrono::seconds(1));
        const auto limit = exited ? outputDeadline : deadline;
        if (now >= limit) {
            result.timedOut = !exited;
            break;
        }
        // One millisecond is added because the cast truncates: with 2.4 ms left, poll waits 3 ms
        // rather than 2, so it does not wake just short of the limit.
        int waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count()) + 1;
        struct pollfd fds[2];
        int n = 0;
        int outIdx = -1, pidIdx = -1;
        if (outputOpen) { fds[n] = {pipeFds[0], POLLIN, 0}; outIdx = n++; }
        if (!exited && pidFd >= 0) { fds[n] = {pidFd, POLLIN, 0}; pidIdx = n++; }
        // Without a pidfd nothing wakes poll when the child exits, so each wait is capped at 10 ms
        // and waitpid is tried on every pass.
        if (!exited && pidFd < 0) waitMs = std::min(waitMs, 10);
        int pr = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (pr < 0 && errno != EINTR) break;
        // POLLHUP without POLLIN still needs a read, which returns 0 once the pipe is drained and
        // so clears outputOpen.
        if (outIdx >= 0 && (fds[outIdx].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[65536];
            ssize_t got = ::read(pipeFds[0], buf, sizeof buf);
            if (got > 0) {
                if (destFd >= 0) {
                    chunkOut.clear();
                    conv.feed(std::string_view(buf, static_cast<size_t>(got)), chunkOut);
                    if (!writeAll(destFd, chunkOut)) writeFailed = true;
                } else if (!result.outputTruncated) {
                    conv.feed(std::string_view(buf, static_cast<size_t>(got)), result.output);
                    if (result.output.size() > options.maxCapture) {
                        // Nothing more is kept, and the program is not left
                        // to fill the pipe until the time-out.
                        result.output.resize(options.maxCapture);
                        result.outputTruncated = true;
                        // -pid addresses the whole process group made at spawn.
                        if (!exited) ::kill(-pid, SIGTERM);
                    }
                }
            } else if (got == 0 || errno != EINTR) {
                outputOpen = false;
            }
        }
        // With a pidfd, waitpid is called only when the pidfd reports the exit; without one, it is
        // called on every pass.
        if (!exited && (pidIdx < 0 || (fds[pidIdx].revents & POLLIN))) reap(false);
    }

    // The grace is 20 checks 10 ms apart, about 200 ms, before SIGKILL and a blocking wait.
    if (result.timedOut) {
        ::kill(-pid, SIGTERM);
        // A short grace, then no more asking.
        for (int i = 0; i < 20 && !exited; ++i) {
            reap(false);
            if (!exited) ::usleep(10000);
        }
        if (!exited) {
            ::kill(-pid, SIGKILL);
            reap(true);
        }
    } else if (!exited) {
        // Only a poll error leaves the loop with the child not yet seen to exit and no time-out;
        // it is then waited for without limit.
        reap(true);
    }
    if (exited) decodeStatus(status, result);
    // A timed-out run reports -1 even when the child exited with a status of its own during the
    // grace.
    if (result.timedOut) result.exitStatus = -1;

    if (destFd >= 0) {
        chunkOut.clear();
        // The converter's held-back CR is flushed last, after the child has ended.
        conv.finish(chunkOut);
        if (!writeAll(destFd, chunkOut)) writeFailed = true;
    } else if (!result.outputTruncated) {
        conv.finish(result.output);
        // finish may add one byte, so the cap is checked again.
        if (result.output.size() > options.maxCapture) {
            result.output.resize(options.maxCapture);
            result.outputTruncated = true;
        }
    }
    // A write failure is reported only when nothing earlier set spawnError; the exit status
    // decoded above is kept.
    if (writeFailed && result.spawnError == 0) result.spawnError = EIO;
    if (pidFd >= 0) ::close(pidFd);
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    // close of the output file can itself report a write error, and that error is kept when none
    // came earlier.
    if (fileFd >= 0 && ::close(fileFd) != 0 && result.spawnError == 0) result.spawnError = errno;
    return result;
}

}  // namespace platform
