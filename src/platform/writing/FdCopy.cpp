#include "platform/writing/FdCopy.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/system/WorkControl.h"
#include "platform/writing/OwnTemporaries.h"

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

FdCopied ended(FdCopied done, SystemError error) {
    done.error = error;
    return done;
}

// Whether the source's end ends the copy well: only when it was to be copied
// to its end.
SystemError endOfSource(bool toTheEnd) { return toTheEnd ? SystemError() : SystemError::Reason::SourceEnded; }

FdCopied copyDense(int from, std::int64_t fromAt, int to, std::int64_t toAt, std::uint64_t count,
                   const WorkControl* control) {
    const bool toTheEnd = count == kUpToTheEnd;
    const bool fromPosition = fromAt == kAtFilePosition;
    const bool toPosition = toAt == kAtFilePosition;
    FdCopied done;
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    while (toTheEnd || done.bytes < count) {
        if (WorkControl::stopped(control)) return ended(done, SystemError::Reason::Stopped);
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
            if (n == 0 && done.bytes > 0) return ended(done, endOfSource(toTheEnd));
            kernel = false;
        }
        if (!buffer) buffer = std::make_unique<char[]>(kBuffer);
        const std::size_t want = static_cast<std::size_t>(std::min(left, kBuffer));
        const FdTransfer r =
            fromPosition ? readFull(from, buffer.get(), want)
                         : preadFull(from, buffer.get(), want, static_cast<off_t>(fromAt + std::int64_t(done.bytes)));
        if (!r.ok()) return ended(done, r.error);
        if (r.bytes == 0) return ended(done, endOfSource(toTheEnd));
        const FdTransfer w =
            toPosition ? writeFull(to, buffer.get(), r.bytes)
                       : pwriteFull(to, buffer.get(), r.bytes, static_cast<off_t>(toAt + std::int64_t(done.bytes)));
        done.bytes += w.bytes;
        if (!w.ok()) return ended(done, w.error);
    }
    return done;
}

// The places of a copy of a sparse file: both offsets resolved, the end of
// what is copied, and the destination's length before the copy.
struct SparsePlan {
    off_t fromAt = 0, toAt = 0, end = 0, destinationLength = 0;
    bool shortSource = false;  // the source ends before the count asked
};

// Whether the source is a regular file with fewer blocks than its length
// (holes, unless the file system compresses), copied into a regular file:
// only then are its holes looked for, so a dense file costs one call more.
bool planSparse(int from, std::int64_t fromAt, int to, std::int64_t toAt, std::uint64_t count, SparsePlan& plan) {
    struct stat src {
    }, dst{};
    if (::fstat(from, &src) != 0 || !S_ISREG(src.st_mode) || src.st_size <= 0 ||
        std::uint64_t(src.st_blocks) * 512 >= std::uint64_t(src.st_size) || ::fstat(to, &dst) != 0 ||
        !S_ISREG(dst.st_mode))
        return false;
    plan.fromAt = fromAt == kAtFilePosition ? ::lseek(from, 0, SEEK_CUR) : off_t(fromAt);
    plan.toAt = toAt == kAtFilePosition ? ::lseek(to, 0, SEEK_CUR) : off_t(toAt);
    if (plan.fromAt < 0 || plan.toAt < 0 || plan.fromAt >= src.st_size) return false;
    plan.end = src.st_size;
    if (count != kUpToTheEnd) {
        if (count > std::uint64_t(src.st_size - plan.fromAt)) plan.shortSource = true;
        else
            plan.end = plan.fromAt + off_t(count);
    }
    plan.destinationLength = dst.st_size;
    return true;
}

}  // namespace

// Only the source's data is copied: a hole is passed over where the
// destination has no bytes yet (it reads as zeros once the file is long
// enough) and written as zeros over bytes it has, and the destination ends
// at least as long as the copy.
FdCopied copyBytes(int from, std::int64_t fromAt, int to, std::int64_t toAt, std::uint64_t count,
                   const WorkControl* control) {
    SparsePlan plan;
    if (!planSparse(from, fromAt, to, toAt, count, plan)) return copyDense(from, fromAt, to, toAt, count, control);
    FdCopied done;
    off_t at = plan.fromAt;
    const auto copied = [&](off_t length) {
        const FdCopied r = copyDense(from, at, to, plan.toAt + (at - plan.fromAt), std::uint64_t(length), control);
        done.bytes += r.bytes;
        at += off_t(r.bytes);
        done.error = r.error;
        return r.ok();
    };
    while (at < plan.end) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            // Holes cannot be told here: the rest is copied as it reads.
            if (!copied(plan.end - at)) break;
            continue;
        }
        data = data < 0 ? plan.end : std::min(data, plan.end);
        // A hole over bytes the destination has is written, as zeros.
        const off_t written = plan.destinationLength - (plan.toAt + (at - plan.fromAt));
        if (data > at && written > 0 && !copied(std::min<off_t>(data - at, written))) break;
        if (data > at) {
            done.bytes += std::uint64_t(data - at);
            at = data;
        }
        if (at >= plan.end) break;
        off_t hole = ::lseek(from, at, SEEK_HOLE);
        hole = hole < 0 ? plan.end : std::min(hole, plan.end);
        if (hole <= at) hole = plan.end;
        if (!copied(hole - at)) break;
        if (WorkControl::stopped(control)) {
            done.error = SystemError::Reason::Stopped;
            break;
        }
    }
    if (done.ok()) {
        // A copy that ends in a hole gives the destination its length.
        const off_t length = plan.toAt + off_t(done.bytes);
        struct stat dst {};
        if (::fstat(to, &dst) == 0 && dst.st_size < length && ::ftruncate(to, length) != 0) done.error = errno;
    }
    if (fromAt == kAtFilePosition) ::lseek(from, plan.fromAt + off_t(done.bytes), SEEK_SET);
    if (toAt == kAtFilePosition) ::lseek(to, plan.toAt + off_t(done.bytes), SEEK_SET);
    if (done.ok() && plan.shortSource) done.error = SystemError::Reason::SourceEnded;
    if (done.ok() && count == kUpToTheEnd) {
        // A source that grew meanwhile is copied to its new end.
        const FdCopied rest = copyDense(
            from, fromAt == kAtFilePosition ? kAtFilePosition : fromAt + std::int64_t(done.bytes), to,
            toAt == kAtFilePosition ? kAtFilePosition : toAt + std::int64_t(done.bytes), kUpToTheEnd, control);
        done.bytes += rest.bytes;
        done.error = rest.error;
    }
    return done;
}

namespace {

// Reads a list of attribute names or an attribute's value whole, at the size
// it has: asked first, then read, and asked again should it have grown in
// between. False when it can't be read (none to read is an empty list).
template <typename Read>
bool readAttribute(std::vector<char>& into, const Read& read) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        into.resize(std::size_t(size));
        if (size == 0) return true;
        const ssize_t got = read(into.data(), into.size());
        if (got >= 0) {
            into.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

}  // namespace

void copyUserAttributes(int from, int to) {
    std::vector<char> names;
    if (!readAttribute(names, [from](char* at, std::size_t size) { return ::flistxattr(from, at, size); })) return;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* n = names.data() + at;
        at += std::strlen(n) + 1;
        // A temporary's mark says which file it is: a copy is another file.
        if (std::strncmp(n, "user.", 5) != 0 || std::strcmp(n, OwnTemporaries::kMarkAttribute) == 0) continue;
        if (readAttribute(value, [from, n](char* at, std::size_t size) { return ::fgetxattr(from, n, at, size); }))
            ::fsetxattr(to, n, value.data(), value.size(), 0);
    }
}

}  // namespace platform
