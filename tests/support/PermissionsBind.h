#pragma once
// While alive, the calling thread (and threads it starts) lacks the
// capabilities that let the superuser read, search and write past
// permissions, so a refused access happens alike for root and for anyone
// else. Only the effective set is lowered; the destructor raises it again.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

class PermissionsBind {
public:
    PermissionsBind() : PermissionsBind({}) {}
    // Also lowers `alsoLowered`, for refusals that come from ownership or a
    // file's attributes rather than from its permissions (CAP_CHOWN,
    // CAP_FOWNER, CAP_LINUX_IMMUTABLE...).
    explicit PermissionsBind(std::initializer_list<unsigned> alsoLowered) {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;  // this thread
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
        for (unsigned cap : alsoLowered) lowered[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionsBind() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    // False when the capabilities could not be lowered: then root still
    // passes every permission and the test cannot see a refusal.
    bool active() const { return active_; }
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};
