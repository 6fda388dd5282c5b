/*
 * Implements the four whole-buffer transfers through one template loop. The loop calls a step
 * lambda with the byte count done so far, and each lambda advances its pointer, and its offset, by
 * that count. readToEnd builds on readFull in 16 KiB pieces.
 */
#include "platform/system/FdIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// One loop for the four transfers: `step` moves what it can from `done` on.
template <class Step>
FdTransfer transfer(std::size_t size, bool writing, Step step) {
    FdTransfer t;
    while (t.bytes < size) {
        const ssize_t n = step(t.bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            t.error = errno;
            break;
        }
        if (n == 0) {
            // A read of 0 is end of file, not an error. A write of 0 would repeat forever, so it
            // is turned into EIO in both t.error and errno.
            if (writing) t.error = errno = EIO;
            break;
        }
        t.bytes += static_cast<std::size_t>(n);
    }
    return t;
}

}  // namespace

FdTransfer readFull(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    return transfer(size, false, [&](std::size_t done) { return ::read(fd, p + done, size - done); });
}

FdTransfer preadFull(int fd, void* data, std::size_t size, off_t offset) {
    auto* p = static_cast<char*>(data);
    return transfer(size, false, [&](std::size_t done) {
        // The offset moves on with done, so a short pread continues where it stopped, and the file
        // position is never touched.
        return ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    });
}

FdTransfer writeFull(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    return transfer(size, true, [&](std::size_t done) { return ::write(fd, p + done, size - done); });
}

FdTransfer pwriteFull(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* p = static_cast<const char*>(data);
    return transfer(size, true, [&](std::size_t done) {
        return ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    });
}

int readToEnd(int fd, std::string& out, std::size_t limit) {
    char buf[16384];
    while (limit > 0) {
        const std::size_t want = std::min(limit, sizeof buf);
        const FdTransfer t = readFull(fd, buf, want);
        out.append(buf, t.bytes);
        limit -= t.bytes;
        if (!t.ok()) return t.error;
        // A short piece with no error means end of file: 40,000 bytes arrive as 16,384, 16,384 and
        // 7,232, then the loop stops. Since limit counts down by what was read, out grows by at
        // most limit.
        if (t.bytes < want) break;
    }
    return 0;
}

}  // namespace platform
