/*
 * Starts a peer tool with posix_spawnp, with its input on /dev/null and its output going to a
 * pipe, a file or /dev/null as PeerOptions choose. It is timed from the spawn to the reaped exit,
 * and its peak memory comes from wait4's usage figures. A failed pipe or spawn returns a
 * PeerResult whose exitStatus stays -1. havePeer walks PATH itself, and peerSeconds reduces a run
 * to its time or -1.
 */
#include "PeerRun.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace benchsupport {

namespace {

// The spawn's file actions, released however the run ends.
struct FileActions {
    posix_spawn_file_actions_t fa;
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

}  // namespace

PeerResult runPeer(const std::vector<std::string>& argv, const PeerOptions& options) {
    PeerResult r;
    if (argv.empty()) return r;
    int pipeFds[2] = {-1, -1};
    if (options.capture && ::pipe2(pipeFds, O_CLOEXEC) != 0) return r;
    platform::UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    FileActions actions;
    posix_spawn_file_actions_t* fa = &actions.fa;
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(fa, options.folder.c_str());
    posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
    if (options.capture) posix_spawn_file_actions_adddup2(fa, writeEnd.get(), 1);
    else if (!options.outputFile.empty())
        posix_spawn_file_actions_addopen(fa, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
        posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
    if (options.quiet) posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, args[0], fa, nullptr, args.data(), environ);
    // The parent's copy of the write end must close here, or the read below would never see
    // end-of-file once the child exits.
    writeEnd.reset();
    if (rc != 0) return r;
    if (options.capture) {
        // The output is read before waiting, so a child that fills the pipe is not left blocked
        // while this process waits for it.
        platform::readToEnd(readEnd.get(), r.output);
        readEnd.reset();
    }
    int status = 0;
    struct rusage ru {};
    // The wait is retried when a signal interrupts it. ru_maxrss is in KiB, hence the division by
    // 1024.
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {}
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakRssMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    // A child killed by a signal counts as -1, so ok() is false for it.
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool havePeer(const std::string& name) {
    const char* pathEnv = std::getenv("PATH");
    const std::string all = pathEnv ? pathEnv : "/usr/bin:/bin";
    // Using <= visits the entry after a trailing colon. Empty entries are skipped, not taken as
    // the current folder: "/usr/bin:" checks only /usr/bin.
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t colon = all.find(':', start);
        if (colon == std::string::npos) colon = all.size();
        const std::string dir = all.substr(start, colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

double peerSeconds(const std::vector<std::string>& argv, const PeerOptions& options) {
    const PeerResult r = runPeer(argv, options);
    return r.ok() ? r.seconds : -1;
}

}  // namespace benchsupport
