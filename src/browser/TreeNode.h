#pragma once
// One row of the browser's tree. Nodes are shared: a node kept by the window
// (the last expanded folder, the selection at the last click) stays valid
// after the tree drops it.
#include "platform/identity/FolderItem.h"
#include "platform/identity/ItemIdentity.h"

#include <QString>

#include <memory>
#include <vector>

namespace browser {

// Why a command refuses an item found changed since its row showed it.
inline constexpr const char* kNotShown = "the item is no longer the one shown";

enum class NodePicture { None, HardDisk, Folder, Prog, Document };

struct TreeNode {
    QString text;
    NodePicture picture = NodePicture::None;
    bool hasExpander = false;
    platform::FolderItem ItemData;
    // What the row showed: the item's identity when it was listed (or, for
    // a root, when it became one). A command acts only on that very item.
    platform::ItemIdentity shown;

    std::weak_ptr<TreeNode> parent;
    // The folder's node the row was listed under, kept when the row leaves
    // the tree (parent does not), so a row of the last selection can still
    // be found again beneath its root; empty for a root.
    std::weak_ptr<TreeNode> listedUnder;
    bool isRoot = false;
    int row = 0;  // position under the parent, kept by the model
    std::vector<std::shared_ptr<TreeNode>> children;

    static std::shared_ptr<TreeNode> make(QString text, NodePicture picture, bool expander, platform::FolderItem item,
                                          platform::ItemIdentity shown = {}) {
        auto n = std::make_shared<TreeNode>();
        n->text = std::move(text);
        n->picture = picture;
        n->hasExpander = expander;
        n->ItemData = std::move(item);
        n->shown = shown;
        return n;
    }
};
using TreeNodePtr = std::shared_ptr<TreeNode>;

}  // namespace browser
