#pragma once
// Permission bits bind on this thread while alive, also when the tests run as root: the
// capabilities that override them are taken out of the thread's effective set and put back
// after. Capabilities belong to each thread, so other threads keep theirs.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

class NoFileOverride {
public:
    NoFileOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~NoFileOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    NoFileOverride(const NoFileOverride&) = delete;
    NoFileOverride& operator=(const NoFileOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace test_support
