#pragma once
// The one read of a folder that removes what killed writers left in it,
// whatever the form: ours (OwnTemporaries' rule) and the checked names of
// older versions (OlderLeftovers'). A copy or an extraction, which writes
// many files into one folder, reads it once instead of trying each file's
// steady names.
#include "platform/writing/OwnTemporaries.h"

namespace platform {

class FolderSweep {
public:
    // Every entry of the folder (read once, whatever its size) that either
    // rule proves ours is removed.
    static void sweep(int folderFd);
    // sweep(), once per job and folder.
    static void sweepOnce(int folderFd, SweptFolders& swept);
};

}  // namespace platform
