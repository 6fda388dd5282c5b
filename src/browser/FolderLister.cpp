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
              int* error) { return platform::FolderListing::list(folder, includeInvisible, error, false, &shown); };
}

}  // namespace folderLister

}  // namespace browser
