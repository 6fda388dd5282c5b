#include "platform/programs/CommandRunner.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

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
#include <utility>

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
        const char eol = mode_ == CommandRunner::LineEnds::CarriageReturn ? '\r' : '\n';
        for (char c : in) {
            if (pendingCR_) {
                pendingCR_ = false;
                out += eol;
                if (c == '\n') continue;
            }
            if (c == '\r') pendingCR_ = true;
            else if (c == '\n')
                out += eol;
            else
                out += c;
        }
    }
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

void decodeStatus(int status, CommandRunner::Result& r) {
    if (WIFEXITED(status)) {
        r.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.exitStatus = -1;
        r.termSignal = WTERMSIG(status);
    }
}

// One run of a program, step by step: the way out for its output, the
// spawn, the wait for its output and its end, and what is left to hand over.
class ChildRun {
public:
    ChildRun(const CommandRunner::Options& options, CommandRunner::Result& result)
        : options_(options), result_(result), conv_(options.lineEnds) {}
    ~ChildRun() { close(); }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // The output file, or the pipe the output is read from; false (with
    // spawnError) when either cannot be made.
    bool openOutput();
    bool spawn(const std::vector<std::string>& argv);
    // Takes the output until the program has ended and its output is
    // closed, or the time is up.
    void pump();
    // Ends a program past its time, and collects its status.
    void end();
    // What the line-end conversion still holds.
    void finishOutput();
    // Closes what the run opened; failing to close the output file is the
    // run's failure too.
    void close();

private:
    void describeChild(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attr) const;
    bool pollOnce(std::chrono::steady_clock::time_point limit);
    void readOutput();
    void reap(bool block);

    const CommandRunner::Options& options_;
    CommandRunner::Result& result_;
    LineEndConverter conv_;
    std::string chunkOut_;
    UniqueFd fileFd_;              // output file we opened and must close
    int destFd_ = -1;              // where converted output is written; -1: capture
    UniqueFd outRead_, outWrite_;  // the pipe the output comes through
    UniqueFd pidFd_;
    bool direct_ = false;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool outputOpen_ = false;
    bool writeFailed_ = false;
    int status_ = 0;
};

bool ChildRun::openOutput() {
    if (options_.outputFd < 0 && !options_.outputPath.empty()) {
        fileFd_.reset(::open(options_.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fileFd_) {
            result_.spawnError = errno;
            return false;
        }
    }
    destFd_ = options_.outputFd >= 0 ? options_.outputFd : fileFd_.get();
    // A file needing no conversion goes straight to the child: a large dump
    // never passes through this process.
    direct_ = destFd_ >= 0 && options_.lineEnds == CommandRunner::LineEnds::Keep;
    if (!direct_) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            result_.spawnError = errno;
            return false;
        }
        outRead_.reset(fds[0]);
        outWrite_.reset(fds[1]);
    }
    outputOpen_ = outRead_.valid();
    return true;
}

void ChildRun::describeChild(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attr) const {
    const int childOut = direct_ ? destFd_ : outWrite_.get();
    if (options_.inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, options_.inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    if (options_.mergeStderr) posix_spawn_file_actions_adddup2(&actions, childOut, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors another thread opened without close-on-exec (or a library
    // left open) must not leak into the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group, so a time-out ends whatever the program started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

bool ChildRun::spawn(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    describeChild(actions, attr);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outWrite_.reset();
    if (rc != 0) {
        result_.spawnError = rc;
        return false;
    }
    result_.started = true;
    // -1 on old kernels: then the wait polls by sleeping.
    pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    return true;
}

void ChildRun::reap(bool block) {
    pid_t w;
    do w = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
    while (w < 0 && errno == EINTR);
    if (w == pid_) exited_ = true;
}

void ChildRun::pump() {
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    // Once the program has ended, something it left running in the
    // background may still hold the output open; its remaining output is
    // waited for only briefly, and it is neither killed nor a time-out.
    auto outputDeadline = deadline;
    while (!exited_ || outputOpen_) {
        const auto now = std::chrono::steady_clock::now();
        if (exited_) outputDeadline = std::min(outputDeadline, now + std::chrono::seconds(1));
        const auto limit = exited_ ? outputDeadline : deadline;
        if (now >= limit) {
            result_.timedOut = !exited_;
            return;
        }
        if (!pollOnce(limit)) return;
    }
}

// One wait for output or the program's end; false when polling failed.
bool ChildRun::pollOnce(std::chrono::steady_clock::time_point limit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    int waitMs = static_cast<int>(left.count()) + 1;
    struct pollfd fds[2];
    int n = 0;
    int outIdx = -1, pidIdx = -1;
    if (outputOpen_) {
        fds[n] = {outRead_.get(), POLLIN, 0};
        outIdx = n++;
    }
    if (!exited_ && pidFd_) {
        fds[n] = {pidFd_.get(), POLLIN, 0};
        pidIdx = n++;
    }
    if (!exited_ && !pidFd_) waitMs = std::min(waitMs, 10);
    const int pr = ::poll(fds, static_cast<nfds_t>(n), waitMs);
    if (pr < 0 && errno != EINTR) return false;
    if (outIdx >= 0 && (fds[outIdx].revents & (POLLIN | POLLHUP | POLLERR))) readOutput();
    if (!exited_ && (pidIdx < 0 || (fds[pidIdx].revents & POLLIN))) reap(false);
    return true;
}

void ChildRun::readOutput() {
    char buf[65536];
    const ssize_t got = ::read(outRead_.get(), buf, sizeof buf);
    if (got <= 0) {
        if (got == 0 || errno != EINTR) outputOpen_ = false;
        return;
    }
    const std::string_view chunk(buf, static_cast<size_t>(got));
    if (destFd_ >= 0) {
        chunkOut_.clear();
        conv_.feed(chunk, chunkOut_);
        if (!writeFull(destFd_, chunkOut_.data(), chunkOut_.size()).ok()) writeFailed_ = true;
    } else if (!result_.outputTruncated) {
        conv_.feed(chunk, result_.output);
        if (result_.output.size() > options_.maxCapture) {
            // Nothing more is kept, and the program is not left to fill the
            // pipe until the time-out.
            result_.output.resize(options_.maxCapture);
            result_.outputTruncated = true;
            if (!exited_) ::kill(-pid_, SIGTERM);
        }
    }
}

void ChildRun::end() {
    if (result_.timedOut) {
        ::kill(-pid_, SIGTERM);
        // A short grace, then no more asking.
        for (int i = 0; i < 20 && !exited_; ++i) {
            reap(false);
            if (!exited_) ::usleep(10000);
        }
        if (!exited_) {
            ::kill(-pid_, SIGKILL);
            reap(true);
        }
    } else if (!exited_) {
        reap(true);
    }
    if (exited_) decodeStatus(status_, result_);
    if (result_.timedOut) result_.exitStatus = -1;
}

void ChildRun::finishOutput() {
    if (destFd_ >= 0) {
        chunkOut_.clear();
        conv_.finish(chunkOut_);
        if (!writeFull(destFd_, chunkOut_.data(), chunkOut_.size()).ok()) writeFailed_ = true;
    } else if (!result_.outputTruncated) {
        conv_.finish(result_.output);
        if (result_.output.size() > options_.maxCapture) {
            result_.output.resize(options_.maxCapture);
            result_.outputTruncated = true;
        }
    }
    if (writeFailed_ && result_.spawnError == 0) result_.spawnError = EIO;
}

void ChildRun::close() {
    pidFd_.reset();
    outRead_.reset();
    outWrite_.reset();
    if (fileFd_.close() != 0 && result_.spawnError == 0) result_.spawnError = errno;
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
    if (argv.empty() || argv[0].empty()) {
        result.spawnError = EINVAL;
        return result;
    }
    ChildRun child(options, result);
    if (!child.openOutput() || !child.spawn(argv)) return result;
    child.pump();
    child.end();
    child.finishOutput();
    child.close();
    return result;
}

}  // namespace platform
