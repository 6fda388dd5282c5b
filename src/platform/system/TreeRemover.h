#pragma once
// Deletes an item from disk: a file, a link, or a folder with everything in
// it. The walk works from descriptors (openat with O_NOFOLLOW | O_DIRECTORY,
// unlinkat), so a link is removed itself and never entered, and a folder
// swapped for a link meanwhile cannot redirect it. It stays on the item's
// file system and mount: a volume's root, or anything mounted inside the
// folder, is never touched. A child that cannot be deleted is noted and the
// walk goes on with the others. A stop asked through the control ends the
// walk before the next child: what is deleted stays deleted, the rest stays.
#include "platform/system/WorkControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TreeRemover {
public:
    struct Failure {
        std::string path;
        int error = 0;  // errno; EBUSY for a volume or a mount point
    };
    struct Report {
        bool gone = false;          // the item no longer exists
        bool stopped = false;       // a stop was asked before the walk came to its end
        std::uint64_t deleted = 0;  // items deleted, the item itself included
        std::vector<Failure> notDeleted;
    };

    // `path` is absolute. An AppleDouble companion "._name" beside a deleted
    // item goes with it. Each item deleted advances the control.
    static Report remove(const std::string& path, WorkControl* control = nullptr);
};

}  // namespace platform
