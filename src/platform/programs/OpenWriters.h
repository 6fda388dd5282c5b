#pragma once
// Whether another process has a file open for writing, as far as this
// machine's /proc shows: for a file on which no lease can be asked (no
// CAP_LEASE, not the file's owner). A process whose descriptors this one may
// not look at, or a writer on another machine (a network file system), can't
// be seen: then it can't be told.
#include <sys/types.h>

namespace platform {

enum class OpenWriters { None, Some, Untellable };

// The file open at `fd`, by its device and inode; this process's own
// descriptors are left out.
OpenWriters openWritersOf(int fd);

}  // namespace platform
