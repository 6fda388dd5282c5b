#pragma once
// Runs part of a test on a thread of its own that meets the refusals of a
// file system without unnamed files, extended attributes, links or rename
// flags, as exFAT through FUSE (a USB disk) answers: openat with O_TMPFILE
// and the extended attribute calls give EOPNOTSUPP, renameat2 with any flag
// EINVAL, linkat EPERM. Each refusal may hold only when one argument has
// some bit set. The seccomp filter binds that thread alone.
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

struct CallRefusal {
    long call;
    int error;
    int argument = -1;       // -1: always refused
    unsigned long bits = 0;  // refused when the argument's low word has any of these set
};

// False when the filter could not be set; `body` then never ran.
inline bool withCallsRefused(const std::vector<CallRefusal>& refusals, const std::function<void()>& body) {
    std::vector<sock_filter> filter;
    for (const CallRefusal& r : refusals) {
        const bool onBits = r.argument >= 0;
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(r.call), 0,
                                  static_cast<unsigned char>(onBits ? 3 : 1)));
        if (onBits) {
            // The low word of a 64-bit argument, on a little-endian machine.
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                      static_cast<unsigned>(offsetof(struct seccomp_data, args) + 8 * r.argument)));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, static_cast<unsigned>(r.bits), 0, 1));
        }
        filter.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(r.error) & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    bool set = false;
    std::thread worker([&] {
        struct sock_fprog prog = {static_cast<unsigned short>(filter.size()), filter.data()};
        set = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
              ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
        if (set) body();
    });
    worker.join();
    return set;
}

// The calls exFAT through FUSE refuses.
inline std::vector<CallRefusal> exfatFuseRefusals() {
    constexpr unsigned long kUnnamed = __O_TMPFILE & ~O_DIRECTORY;
    return {
        {SYS_openat, EOPNOTSUPP, 2, kUnnamed},
        {SYS_open, EOPNOTSUPP, 1, kUnnamed},
        {SYS_fsetxattr, EOPNOTSUPP},
        {SYS_setxattr, EOPNOTSUPP},
        {SYS_lsetxattr, EOPNOTSUPP},
        {SYS_fremovexattr, EOPNOTSUPP},
        {SYS_renameat2, EINVAL, 4, ~0ul},
        {SYS_linkat, EPERM},
        {SYS_link, EPERM},
    };
}

inline bool withExfatFuseRefusals(const std::function<void()>& body) {
    return withCallsRefused(exfatFuseRefusals(), body);
}

}  // namespace testsupport
