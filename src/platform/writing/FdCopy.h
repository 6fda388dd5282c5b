#pragma once
// Bytes from one descriptor to another: in the kernel where it can
// (copy_file_range shares blocks on file systems that can, and spares the
// trip through our memory elsewhere), through one bounded buffer where the
// kernel refuses the pair (another file system, a pipe, a file of /proc, a
// kernel without the call). Duplicating a file, rewriting an archive and
// writing a companion all copy this one way.
#include <cstdint>

#include "platform/system/FdIo.h"
#include "platform/system/SystemError.h"

namespace platform {

class WorkControl;

// An offset that says "at the descriptor's own file position, moving it".
inline constexpr std::int64_t kAtFilePosition = -1;
// A count that says "up to the end of the source, however long it is".
inline constexpr std::uint64_t kUpToTheEnd = UINT64_MAX;

// The bytes a copy wrote, and why it ended early.
struct FdCopied {
    std::size_t bytes = 0;
    SystemError error;
    bool ok() const { return !error; }
};

// Copies `count` bytes read at `fromAt` of `from` to `toAt` of `to` (either
// offset may be kAtFilePosition). The result counts the bytes written and
// says what ended the copy early: SourceEnded when the source ends before
// `count` (never a silent cut), Stopped when `control` asked to stop (heard
// between two slices, so a big file waits for no more than one), otherwise
// the failing call's errno (ENOSPC from a full disk stays ENOSPC). Ours are
// never errnos, which a file system may give for reasons of its own.
FdCopied copyBytes(int from, std::int64_t fromAt, int to, std::int64_t toAt, std::uint64_t count,
                   const WorkControl* control = nullptr);

// Gives `to` the user extended attributes of `from` (Finder information
// among them; others need privilege), as far as its file system keeps them.
void copyUserAttributes(int from, int to);

}  // namespace platform
