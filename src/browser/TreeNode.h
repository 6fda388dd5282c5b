#pragma once
// One row of the browser's tree. Nodes are shared: a node kept by the window
// (the last expanded folder, the selection at the last click) stays valid
// after the tree drops it.
#include "platform/system/FolderItem.h"

#include <QString>

#include <memory>
#include <vector>

namespace browser {

enum class NodePicture { None, HardDisk, Folder, Prog, Document };

struct TreeNode {
    QString text;
    NodePicture picture = NodePicture::None;
    bool hasExpander = false;
    platform::FolderItem ItemData;

    std::weak_ptr<TreeNode> parent;
    int row = 0;  // position under the parent, kept by the model
    std::vector<std::shared_ptr<TreeNode>> children;

    static std::shared_ptr<TreeNode> make(QString text, NodePicture picture, bool expander, platform::FolderItem item) {
        auto n = std::make_shared<TreeNode>();
        n->text = std::move(text);
        n->picture = picture;
        n->hasExpander = expander;
        n->ItemData = std::move(item);
        return n;
    }
};
using TreeNodePtr = std::shared_ptr<TreeNode>;

}  // namespace browser
