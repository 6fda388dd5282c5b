#pragma once
// Runs part of a test on a thread of its own on which one system call always
// fails with a chosen errno without acting, as on a kernel that lacks the
// call or a file system that refuses it. The seccomp filter binds that thread
// alone, so the rest of the test process keeps the real call.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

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

// Makes the calling thread meet the refusals of exFAT through FUSE (as a USB
// disk mounts; vfat and NFS refuse some of the same): no unnamed file
// (O_TMPFILE) and no extended attribute (EOPNOTSUPP), no rename on a
// condition (renameat2 with any flag: EINVAL) and no hard link (EPERM).
// Plain renames, creations and removals still work. Filters stack, so a
// thread a kill test stops at its calls can take these too.
inline bool refuseWhatExfatRefuses() {
    const auto ret = [](int error) {
        return sock_filter BPF_STMT(BPF_RET | BPF_K,
                                    SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
    };
    const auto loadNumber = sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    const auto loadArgument = [](unsigned index) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                    static_cast<unsigned>(offsetof(struct seccomp_data, args) + 8 * index));
    };
    const auto is = [](long number, unsigned char skipIfNot) {
        return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, skipIfNot);
    };
    std::vector<sock_filter> f;
    // Calls refused whatever their arguments.
    const std::pair<long, int> refused[] = {
        {SYS_linkat, EPERM},
        {SYS_link, EPERM},
        {SYS_fsetxattr, EOPNOTSUPP},
        {SYS_setxattr, EOPNOTSUPP},
        {SYS_lsetxattr, EOPNOTSUPP},
        {SYS_fgetxattr, EOPNOTSUPP},
        {SYS_getxattr, EOPNOTSUPP},
        {SYS_lgetxattr, EOPNOTSUPP},
        {SYS_fremovexattr, EOPNOTSUPP},
        {SYS_removexattr, EOPNOTSUPP},
        {SYS_lremovexattr, EOPNOTSUPP},
        {SYS_flistxattr, EOPNOTSUPP},
        {SYS_listxattr, EOPNOTSUPP},
        {SYS_llistxattr, EOPNOTSUPP},
    };
    for (const auto& [number, error] : refused) {
        f.push_back(loadNumber);
        f.push_back(is(number, 1));
        f.push_back(ret(error));
    }
    // openat asking for an unnamed file (the O_TMPFILE bit beyond O_DIRECTORY).
    constexpr unsigned kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;
    f.push_back(loadNumber);
    f.push_back(is(SYS_openat, 3));
    f.push_back(loadArgument(2));
    f.push_back(sock_filter BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 0, 1));
    f.push_back(ret(EOPNOTSUPP));
    // renameat2 with any flag.
    f.push_back(loadNumber);
    f.push_back(is(SYS_renameat2, 3));
    f.push_back(loadArgument(4));
    f.push_back(sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    f.push_back(ret(EINVAL));
    f.push_back(sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog prog = {static_cast<unsigned short>(f.size()), f.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
}

// Runs `body` on a thread that meets exFAT's refusals; false when they could
// not be set, and `body` then never ran.
inline bool withExfatRefusals(const std::function<void()>& body) {
    bool set = false;
    std::thread worker([&] {
        set = refuseWhatExfatRefuses();
        if (set) body();
    });
    worker.join();
    return set;
}

}  // namespace testsupport
