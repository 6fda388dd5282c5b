// A change a command made shows in the tree: the folder it changed is
// listed again in place, and the roots that lay in it follow it.
#include "browser/BrowserTreeView.h"
#include "browser/FolderListings.h"
#include "browser/FolderTree.h"
#include "browser/TreeModel.h"
#include "browser/TreeSelection.h"
#include "browser/ViewPlace.h"
#include "platform/qt/DisplayText.h"

#include <QItemSelectionModel>

namespace browser {

void FolderTree::folderChanged(const std::string& folder, const std::optional<SavedItem>& saved) {
    // One walk: the rows that show the folder, and the roots that lay in it.
    std::vector<TreeNodePtr> listings, roots;
    std::vector<const std::vector<TreeNodePtr>*> todo{&model_->roots()};
    while (!todo.empty()) {
        const std::vector<TreeNodePtr>* nodes = todo.back();
        todo.pop_back();
        for (const TreeNodePtr& n : *nodes) {
            if (n->isRoot && n->ItemData.parent().path() == folder) roots.push_back(n);
            if (n->ItemData.path() == folder) listings.push_back(n);
            else if (!n->children.empty())
                todo.push_back(&n->children);
        }
    }
    const platform::ItemIdentity keep = saved ? saved->identity : platform::ItemIdentity();
    for (const TreeNodePtr& n : listings)
        if (isExpanded(n)) relist(n, keep);
    for (const TreeNodePtr& r : roots) {
        // A root has no folder in the tree to list again: it takes the
        // saved item's new name in place, where it is found again from now
        // on, or leaves once nothing finds it as it showed.
        if (saved && r->shown.sameItem(saved->identity)) {
            if (saved->nameNow.empty() || saved->nameNow == r->ItemData.name()) continue;
            const std::string& was = r->ItemData.path();
            r->ItemData = platform::FolderItem(was.substr(0, was.rfind('/') + 1) + saved->nameNow);
            r->text = platform::displayText(saved->nameNow);
            selection_->rowRenamed(r);
            model_->rootChanged(r);
            continue;
        }
        if (TreeModel::resolve(*r).valid()) continue;
        const bool highlighted = view_->selectionModel()->isSelected(model_->indexOf(r.get()));
        listings_->dropExpansions(r.get());
        model_->RemoveNode(r);
        if (highlighted || r == selection_->currentRow()) selection_->dropSelection();
    }
}

void FolderTree::relist(const TreeNodePtr& node, const platform::ItemIdentity& keep) {
    // The current row follows to the row that shows its item once listed
    // again only when it is the item a panel saved through its hold: no
    // other file can have taken its inode number since. Never otherwise: a
    // file made since under a reused inode number looks the same until its
    // listing is complete, and must not become current.
    const TreeNodePtr current = selection_->currentRow();
    platform::ItemIdentity follow;
    if (keep.known() && current && current->parent.lock() == node && current->shown.sameItem(keep))
        follow = current->shown;
    // Whether a highlighted row lies below the folder: it goes with its rows.
    bool dropsHighlight = false;
    for (const TreeNodePtr& n : selection_->selectedNodes())
        for (TreeNodePtr up = n->parent.lock(); up && !dropsHighlight; up = up->parent.lock())
            dropsHighlight = up == node;
    // Otherwise the highlighted current row is found again once the new
    // rows' identities are complete, which tells a file made since under
    // a reused inode number from it.
    const bool currentHighlighted = current && model_->contains(current.get()) &&
                                    view_->selectionModel()->isSelected(model_->indexOf(current.get()));
    const bool followLater = !follow.known() && currentHighlighted && current->parent.lock() == node;
    const platform::ItemIdentity later = followLater ? current->shown : platform::ItemIdentity();
    // Before the view moves its keys off rows about to go.
    place_->holdKeys();
    selection_->quietly([&] { listings_->relist(node, follow, later, selection_->presses()); });
    if (!dropsHighlight || follow.known()) return;
    selection_->dropSelection(followLater);
}

}  // namespace browser
