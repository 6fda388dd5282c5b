// Items dropped from the file manager become the tree's roots.
#include "browser/FolderTree.h"
#include "browser/MainWindow.h"

namespace browser {

void MainWindow::MyTreeList_DropObject(const TreeNodePtr&, const std::vector<std::string>& droppedPaths) {
    tree_->showDropped(droppedPaths);
    infos_.clear();
    hexa_.clear();
}

}  // namespace browser
