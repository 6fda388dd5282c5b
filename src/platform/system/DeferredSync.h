#pragma once
// Brings written files to the disk on a thread of its own, so that the
// thread that wrote them (a window's) never waits for the disk: an fsync
// can take hundreds of milliseconds while another program writes to the
// same disk. What is handed over is synced in the order it came, a file
// before the folder handed after it.
#include "platform/system/UniqueFd.h"

namespace platform {

class DeferredSync {
public:
    // Syncs the file open at `fd` (owned from now on).
    static void file(UniqueFd fd);
    // Syncs the entries of the folder at `folderFd` (borrowed; it may be a
    // path-only descriptor).
    static void folder(int folderFd);
    // Returns once everything handed over so far is synced.
    static void waitUntilSynced();
};

}  // namespace platform
