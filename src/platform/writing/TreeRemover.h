#pragma once
// Deletes an item from disk: a file, a link, or a folder with everything in
// it. The walk works from descriptors (openat with O_NOFOLLOW | O_DIRECTORY,
// unlinkat), so a link is removed itself and never entered, and a folder
// swapped for a link meanwhile cannot redirect it. It stays on the item's
// file system and mount: a volume's root, or anything mounted inside the
// folder, is never touched. A child that cannot be deleted is noted and the
// walk goes on with the others. A stop asked through the control ends the
// walk before the next child: what is deleted stays deleted, the rest stays.
#include "platform/identity/ShownItem.h"
#include "platform/system/SystemError.h"
#include "platform/system/WorkControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TreeRemover {
public:
    struct Failure {
        std::string path;
        SystemError error;  // EBUSY for a volume or a mount point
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
    // An item found again as it was shown: removed from its held folder, and
    // only while its name there still leads to it (NotShown otherwise). One that
    // could not be found again is reported with the finding's error; one
    // that is no longer there (ENOENT) is gone.
    static Report remove(const ShownItem& item, WorkControl* control = nullptr);

private:
    static void removeIn(Report& report, int parentFd, const std::string& name, const std::string& path,
                         const ItemIdentity* shown, WorkControl* control);
};

}  // namespace platform
