// The tree's view and model and what stands between them and the window:
// the view's presses and keys go to the selection, its expanders to the
// listings, and the rest reaches the window as the tree's own signals.
#include "browser/FolderTree.h"

#include "browser/BrowserTreeView.h"
#include "browser/FolderListings.h"
#include "browser/ReleasedRows.h"
#include "browser/TreeModel.h"
#include "browser/TreeSelection.h"
#include "browser/ViewPlace.h"

#include <utility>

namespace browser {

FolderTree::FolderTree(QWidget* window) : QObject(window), view_(new BrowserTreeView), model_(new TreeModel(this)) {
    view_->setModel(model_);
    selection_ = new TreeSelection(window, view_, model_, this);
    listings_ = new FolderListings(window, view_, model_, selection_->forListings(), this);
    connect(listings_, &FolderListings::folderExpanded, this, &FolderTree::folderExpanded);
    connect(listings_, &FolderListings::folderCollapsed, this, &FolderTree::folderCollapsed);
    connect(listings_, &FolderListings::listingsSettled, this, &FolderTree::listingsSettled);
    // Rows the tree drops quietly are a folder's, listed again in place.
    place_ = new ViewPlace(view_, model_, this);
    connect(model_, &TreeModel::rowsAboutToBeRemoved, this, [this] {
        if (selection_->inQuietChange()) place_->hold();
    });
    connect(this, &FolderTree::listingsSettled, place_, &ViewPlace::settle);
    connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (TreeNodePtr node = model_->sharedNodeAt(index)) emit rowDoubleClicked(node);
    });
    connect(view_, &BrowserTreeView::contextualMenu, this, &FolderTree::contextualMenuAsked);
    connect(view_, &BrowserTreeView::dropObject, this,
            [this](const QModelIndex& index, const std::vector<std::string>& paths) {
                emit itemsDropped(model_->sharedNodeAt(index), paths);
            });
}

FolderTree::~FolderTree() {
    listings_->letGoOfListings();
    // The view goes before its model.
    delete view_;
}

void FolderTree::setPictures(std::function<QIcon(NodePicture)> pictures) {
    model_->setIconProvider(std::move(pictures));
}

void FolderTree::setRoots(std::vector<TreeNodePtr> roots) {
    // Nothing the old roots showed stays current, and no listing under them
    // goes on.
    selection_->rootsReplaced();
    listings_->dropExpansions(nullptr);
    model_->LockDrawing(true);
    std::vector<TreeNodePtr> gone = model_->RemoveAllNodes();
    for (TreeNodePtr& node : roots) model_->AppendNode(std::move(node));
    model_->LockDrawing(false);
    // A big search's rows, or a big folder's below an old root, go back to
    // the system, off this thread.
    releasedRows::release(std::move(gone));
}

void FolderTree::revealWhenListed(const std::string& path) { place_->reveal(path); }

std::size_t FolderTree::rootCount() const { return std::size_t(model_->rootCount()); }

bool FolderTree::isExpanded(const TreeNodePtr& node) const {
    if (!node || !model_->contains(node.get())) return false;
    return view_->isExpanded(model_->indexOf(node.get()));
}

void FolderTree::setExpanded(const TreeNodePtr& node, bool expanded) {
    if (!node || !model_->contains(node.get())) return;
    view_->setExpanded(model_->indexOf(node.get()), expanded);
}

}  // namespace browser
