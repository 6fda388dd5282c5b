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
    if (installed()) return installed();
    return [](const platform::FolderItem& folder, const platform::ItemIdentity& shown, bool includeInvisible,
              const platform::FolderListing::Batches& to) {
        return platform::FolderListing::listInBatches(folder, includeInvisible, &shown, to);
    };
}

}  // namespace folderLister

}  // namespace browser
