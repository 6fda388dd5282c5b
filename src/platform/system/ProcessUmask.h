#pragma once
// The process's file-creation mask, read without changing it.
#include <sys/types.h>

namespace platform {

// Modes taken from outside (an archive, a copy source) pass through this:
// the umask applies and set-user, set-group and sticky bits go.
mode_t processUmask();
inline mode_t maskedOutsideMode(mode_t mode, mode_t umask) { return mode & 0777 & ~umask; }

}  // namespace platform
