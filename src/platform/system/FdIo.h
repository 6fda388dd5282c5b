#pragma once
// Whole-buffer reads and writes on a descriptor. A signal that interrupts a
// call is never a failure: the call is made again, so no caller has to loop
// on EINTR itself.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// How far a transfer got: the bytes moved, and the errno that stopped it
// early (0 when it moved everything or, reading, met the end of the file).
struct FdTransfer {
    std::size_t bytes = 0;
    int error = 0;
    bool ok() const { return error == 0; }
};

// Reads until `size` bytes, the end of the file or an error. On an error
// errno is left as the failing call set it, and the bytes read before it
// are counted.
FdTransfer readFull(int fd, void* data, std::size_t size);
FdTransfer preadFull(int fd, void* data, std::size_t size, off_t offset);

// Writes all `size` bytes, or stops at an error; a call that takes nothing
// counts as EIO, so a caller never spins on it.
FdTransfer writeFull(int fd, const void* data, std::size_t size);
FdTransfer pwriteFull(int fd, const void* data, std::size_t size, off_t offset);

// Appends what is left up to the end of the file to `out`, but no more than
// `limit` bytes; returns the errno that stopped it early, or 0.
int readToEnd(int fd, std::string& out, std::size_t limit = std::string::npos);

}  // namespace platform
