#include "platform/identity/TypedPathBreak.h"

#include "platform/identity/HeldFolder.h"

namespace platform {

TypedPathBreak TypedPathBreak::find(const HeldFolder& from, const std::string& path) {
    // Each prefix is opened from the start again, as the kernel walks it:
    // ".." and links on the way mean what they mean in the whole path.
    std::size_t end = 0;
    while (end < path.size()) {
        const std::size_t slash = path.find('/', end);
        const std::size_t next = slash == std::string::npos ? path.size() : slash;
        if (next > end) {
            const std::string upTo = path.substr(0, next);
            const HeldFolder there = from.openTyped(upTo);
            if (!there.valid()) return {upTo, there.error()};
        }
        end = next + 1;
    }
    const HeldFolder whole = from.openTyped(path);
    return {path, whole.valid() ? SystemError() : whole.error()};
}

}  // namespace platform
