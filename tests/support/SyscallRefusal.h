#pragma once
// Runs part of a test on a thread of its own on which one system call always
// fails with a chosen errno without acting, as on a kernel that lacks the
// call or a file system that refuses it. The seccomp filter binds that thread
// alone, so the rest of the test process keeps the real call.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <thread>

namespace testsupport {

// False when the filter could not be set; `body` then never ran.
inline bool withSyscallRefused(long syscallNumber, int error, const std::function<void()>& body) {
    bool set = false;
    std::thread worker([&] {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(syscallNumber), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        set = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
              ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
        if (set) body();
    });
    worker.join();
    return set;
}

}  // namespace testsupport
