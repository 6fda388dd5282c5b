// Folder expansion and collapse: a node's children are listed when it
// expands and dropped when it collapses, so every expansion shows the folder
// as it is now.
#include "app/App.h"
#include "app/TheToolBar.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/NodeKind.h"
#include "browser/TreeModel.h"
#include "platform/qt/Alerts.h"
#include "platform/system/FolderListing.h"

#include <QAction>

namespace {

QString shownName(const std::string& bytes) {
    // Plain ASCII is by far the common case and needs no check.
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(platform::folderitem_detail::toDisplayUtf8(bytes));
}

} // namespace

void MainWindow::MyTreeList_BeforeNodeExpanding(const TreeNodePtr& node, int) {
    // Only a node with an expander is a folder to list.
    if (!node || !node->hasExpander) return;
    CurrentNode = node;
    const platform::FolderItem& folder = node->ItemData;
    if (folder.isNull()) return;
    // A node listed before and never collapsed (expanded again from code)
    // would otherwise show its children twice.
    model_->RemoveChildren(node);
    int error = 0;
    std::vector<platform::FolderEntry> entries = platform::FolderListing::list(folder, theApp().FlagInvisible, &error);
    if (error != 0) {
        platform::Beep();
        platform::MsgBox("You have not authorizations to read this item.");
        return;
    }
    std::vector<TreeNodePtr> nodes;
    nodes.reserve(entries.size());
    std::string path = folder.path() == "/" ? std::string() : folder.path();
    const std::size_t base = path.size() + 1;
    path += '/';
    for (platform::FolderEntry& e : entries) {
        // An alias is a file to the tree, whatever it points to.
        const NodeKind k = nodeKindFor(NodeSource::Expansion, false, e.isDirectory, e.name,
                                       e.isApplication ? "APPL" : "");
        path.resize(base);
        path += e.name;
        nodes.push_back(TreeNode::make(shownName(e.name), k.picture, k.hasExpander, platform::FolderItem(path)));
    }
    model_->AppendChildren(node, std::move(nodes));
}

void MainWindow::MyTreeList_BeforeNodeCollapsing(const TreeNodePtr& node, int) {
    if (!node) return;
    model_->RemoveChildren(node);
    // A row that stays highlighted stays the current item, whichever folder
    // closed: the panels keep showing it and the commands keep acting on it.
    if (InfosWindowIsOpen) {
        if (SelectedIndex() == -1) clearInfosPanel();
        else if (MyFolderItem) showInfosOf(*MyFolderItem);
    }
    if (HexaWindowIsOpen && SelectedIndex() == -1) clearHexaPanel();
    if (SelectedIndex() == -1) {
        FileIsAvailable = false;
        HexaIsAvailable = false;
        MyToolBar->ToolHexa->setEnabled(false);
        if (theApp().FlagDelete) {
            MyToolBar->ToolDel->setEnabled(false);
            DeleteIsAvailable = false;
        }
    }
}

bool MainWindow::IsExpanded(const TreeNodePtr& node) const {
    if (!node || !model_->contains(node.get())) return false;
    return MyTreeList->isExpanded(model_->indexOf(node.get()));
}

void MainWindow::SetExpanded(const TreeNodePtr& node, bool expanded) {
    if (!node || !model_->contains(node.get())) return;
    MyTreeList->setExpanded(model_->indexOf(node.get()), expanded);
}

void MainWindow::RefreshCurrentNode() {
    // A node that has left the tree (new roots, or its folder collapsed
    // above it) has nothing to refresh.
    if (!CurrentNode || !model_->contains(CurrentNode.get())) return;
    const TreeNodePtr node = CurrentNode;
    SetExpanded(node, !IsExpanded(node));
    SetExpanded(node, !IsExpanded(node));
}
