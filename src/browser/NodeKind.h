#pragma once
// Which picture a node gets, and whether it can be expanded, by the place
// that makes it and the kind of item it holds.
#include "browser/TreeNode.h"

#include <string>

namespace browser {

enum class NodeSource { Volumes, ChosenFolder, Expansion, Drop, Search };

struct NodeKind {
    NodePicture picture;
    bool hasExpander;
    bool operator==(const NodeKind&) const = default;
};

// isVolume, isDirectory, the item's name and its four-character kind code
// decide it; the caller reads them once from the item.
NodeKind nodeKindFor(NodeSource source, bool isVolume, bool isDirectory, const std::string& name,
                     const std::string& macType);

}  // namespace browser
