#pragma once
// The rows a search's results become. They are made where the search ran,
// off the window's thread: a million results take a while, and the tree
// only has to show them.
#include "browser/TreeNode.h"

#include <vector>

namespace platform {
class SpotlightQuery;
}

namespace browser {

namespace searchRows {

// Each item the run found as a root row, in the run's order, as the walk
// found it (never looked up again by its path).
std::vector<TreeNodePtr> of(const platform::SpotlightQuery& query);

}  // namespace searchRows

}  // namespace browser
