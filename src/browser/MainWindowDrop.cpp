// Items dropped from the file manager become the tree's roots.
#include "browser/FolderTree.h"
#include "browser/MainWindow.h"
#include "browser/NodeKind.h"

#include <QFile>

namespace browser {

void MainWindow::MyTreeList_DropObject(const TreeNodePtr&, const std::vector<std::string>& droppedPaths) {
    std::vector<TreeNodePtr> roots;
    for (const std::string& path : droppedPaths) {
        // A dropped link to a folder becomes that folder, so it expands; a
        // link to anything else stays a link.
        platform::FolderItem item = platform::FolderItem(path).linkedFolder();
        if (item.isNull()) continue;  // carries no file
        // Resolved once, here: the root is this very item from now on.
        const platform::ItemIdentity shown = platform::ItemIdentity::ofPath(item.path().c_str());
        // A dropped package gets the folder picture, an application file the document one.
        const NodeKind k = nodeKindFor(NodeSource::Drop, false, item.isDirectory(), item.name(), std::string());
        roots.push_back(
            TreeNode::make(QString::fromStdString(item.displayName()), k.picture, k.hasExpander, item, shown));
    }
    tree_->setRoots(std::move(roots));
    infos_.clear();
    hexa_.clear();
}

}  // namespace browser
