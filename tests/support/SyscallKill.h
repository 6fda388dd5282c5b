#pragma once
// Runs part of a test in a forked child and kills it with SIGKILL at the very
// moment it makes a chosen call of one system call, before the call acts:
// the child is stopped by a seccomp filter at each such call, and a thread of
// its own looks at the call and either lets it go on or kills the process.
// So a test can leave the files exactly as a kill at that step leaves them,
// with no hook in the code under test and no timing. Before letting a call go
// on, the test may act as another program would at that moment.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Unsupported: the call fails with EINVAL without acting, as on a file
// system that does not support what it asks for (a flag of renameat2, say).
enum class AtCall { GoOn, Kill, Unsupported };

// Runs `body` in a child; `atCall(n, call)` is asked before the n-th call
// (from 1) of `syscallNumber` the body makes; the call's arguments are
// pointers of the child, which atCall runs in. Returns "killed at call N", "exited S"
// (the body ran to its end and returned S), or a text starting "setup:".
inline std::string killAtSyscall(long syscallNumber, const std::function<AtCall(int, const seccomp_data&)>& atCall,
                                 const std::function<int()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "setup: pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "setup: fork";
    if (pid == 0) {
        ::close(fds[0]);
        auto tell = [&](const std::string& s) { (void)!::write(fds[1], s.data(), s.size()); };
        std::atomic<int> listener{-1};  // -2: the filter could not be set
        int calls = 0;
        // The body's thread stops at the call; this thread, not filtered, decides.
        std::thread worker([&] {
            struct sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(syscallNumber), 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
            const int fd = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                               ? -1
                               : static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                            SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
            listener = fd < 0 ? -2 : fd;
            if (fd < 0) return;
            const int status = body();
            tell("exited " + std::to_string(status));
            ::_exit(0);
        });
        worker.detach();
        while (listener == -1) std::this_thread::yield();
        if (listener < 0) {
            tell("setup: no seccomp listener");
            ::_exit(0);
        }
        for (;;) {
            struct seccomp_notif request {};
            struct seccomp_notif_resp response {};
            if (::ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
            ++calls;
            const AtCall answer = atCall(calls, request.data);
            if (answer == AtCall::Kill) {
                tell("killed at call " + std::to_string(calls));
                ::kill(::getpid(), SIGKILL);
            }
            const bool unsupported = answer == AtCall::Unsupported;
            response.id = request.id;
            response.flags = unsupported ? 0 : SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            response.error = unsupported ? -EINVAL : 0;
            ::ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }
    ::close(fds[1]);
    std::string said;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) said.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return said.empty() ? "setup: the child said nothing" : said;
}

}  // namespace testsupport
