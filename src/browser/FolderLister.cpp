/*
 * Holds the lister tests install and, when none is set, hands out one that reads the folder
 * through FolderListing::listInBatches.
 */
#include "browser/FolderLister.h"

namespace browser {

namespace folderLister {
namespace {
Lister& installed() {
    static Lister l;
    return l;
}
}  // namespace

void set(Lister lister) { installed() = std::move(lister); }

Lister current() {
    // Returned by value, so a worker keeps the lister it took even if set changes it later.
    if (installed()) return installed();
    return [](int folderFd, bool includeInvisible, const platform::FolderListing::Batches& to) {
        return platform::FolderListing::listInBatches(folderFd, includeInvisible, to);
    };
}

}  // namespace folderLister

}  // namespace browser
