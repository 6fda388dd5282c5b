#pragma once
// Where the browser's expansions read a folder's entries: the file system,
// or in tests a listing held back or slowed down on purpose, so that what
// a person does while it runs can be driven at will.
#include "platform/walking/FolderListing.h"

#include <functional>
#include <vector>

namespace browser {

namespace folderLister {

// Called on a worker thread; the rules of FolderListing::listInBatches:
// the entries of the folder open at `folderFd` (the row's folder, found
// again as it was shown) handed over in name order a batch at a time, why
// it failed returned (no error when it did not).
using Lister = std::function<platform::SystemError(int folderFd, bool includeInvisible,
                                                   const platform::FolderListing::Batches& to)>;

// nullptr goes back to the file system.
void set(Lister lister);
// The lister in force, to be taken along by a worker.
Lister current();

}  // namespace folderLister

}  // namespace browser
