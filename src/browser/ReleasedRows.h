#pragma once
// Where the rows of a collapsed folder go. Freeing many thousand rows takes
// the window's thread tens of milliseconds, and the memory they held stays
// with the allocator unless it is given back: a big folder's rows are freed
// on a thread of their own, which then gives the memory back.
#include "browser/TreeNode.h"

#include <vector>

namespace browser {

namespace releasedRows {

// Lets go of `rows`: the last reference to each goes off the window's
// thread when there are many of them. A row the window still holds (the
// last selection) lives on.
void release(std::vector<TreeNodePtr> rows);

// Until every release handed to a thread is done; for tests and benchmarks.
void waitForReleases();

}  // namespace releasedRows

}  // namespace browser
