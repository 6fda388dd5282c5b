#include "platform/system/FdCopy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/system/WorkControl.h"

namespace platform {

namespace {

// The most one kernel call is asked for, so a stop is heard between two.
constexpr std::uint64_t kSlice = std::uint64_t(64) << 20;
// The buffer where the kernel refuses: large enough that the calls cost
// little against the bytes, small against the memory budget.
constexpr std::uint64_t kBuffer = std::uint64_t(1) << 20;

// What copy_file_range says for a pair it cannot copy, as opposed to a
// failure of the files themselves: the buffer then copies them.
bool kernelRefuses(int error) { return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP; }

FdTransfer ended(FdTransfer done, int error) {
    done.error = error;
    return done;
}

}  // namespace

FdTransfer copyBytes(int from, std::int64_t fromAt, int to, std::int64_t toAt, std::uint64_t count,
                     const WorkControl* control) {
    const bool toTheEnd = count == kUpToTheEnd;
    const bool fromPosition = fromAt == kAtFilePosition;
    const bool toPosition = toAt == kAtFilePosition;
    FdTransfer done;
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    while (toTheEnd || done.bytes < count) {
        if (WorkControl::stopped(control)) return ended(done, ECANCELED);
        const std::uint64_t left = toTheEnd ? kSlice : count - done.bytes;
        if (kernel) {
            loff_t in = fromAt + static_cast<loff_t>(done.bytes);
            loff_t out = toAt + static_cast<loff_t>(done.bytes);
            const ssize_t n = ::copy_file_range(from, fromPosition ? nullptr : &in, to, toPosition ? nullptr : &out,
                                                static_cast<std::size_t>(std::min(left, kSlice)), 0);
            if (n > 0) {
                done.bytes += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && !kernelRefuses(errno)) return ended(done, errno);
            // The kernel reads some files (those of /proc) as empty: when it
            // has copied nothing, the buffer says whether the source is.
            if (n == 0 && done.bytes > 0) return ended(done, toTheEnd ? 0 : EIO);
            kernel = false;
        }
        if (!buffer) buffer = std::make_unique<char[]>(kBuffer);
        const std::size_t want = static_cast<std::size_t>(std::min(left, kBuffer));
        const FdTransfer r =
            fromPosition ? readFull(from, buffer.get(), want)
                         : preadFull(from, buffer.get(), want, static_cast<off_t>(fromAt + std::int64_t(done.bytes)));
        if (!r.ok()) return ended(done, r.error);
        if (r.bytes == 0) return ended(done, toTheEnd ? 0 : EIO);
        const FdTransfer w =
            toPosition ? writeFull(to, buffer.get(), r.bytes)
                       : pwriteFull(to, buffer.get(), r.bytes, static_cast<off_t>(toAt + std::int64_t(done.bytes)));
        done.bytes += w.bytes;
        if (!w.ok()) return ended(done, w.error);
    }
    return done;
}

}  // namespace platform
