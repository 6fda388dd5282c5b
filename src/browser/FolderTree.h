#pragma once
// The tree of volumes, folders and files as the main window shows it: the
// view and its model, its roots, the listings of its expanded folders and
// the current item with the highlighted rows. The window places the view
// and talks to the tree through the signals and queries below, to the
// listings for their progress and stop, and to the selection for the
// current item.
#include "browser/TreeNode.h"
#include "platform/identity/HeldFolder.h"
#include "platform/identity/ItemIdentity.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QIcon;
class QPoint;
class QWidget;

namespace platform {
class VolumeList;
}  // namespace platform

namespace browser {

class BrowserTreeView;
class FolderListings;
class TreeModel;
class TreeSelection;
class ViewPlace;

class FolderTree : public QObject {
    Q_OBJECT
public:
    // `window` is where the tree's messages and its listing progress show.
    // The view is made without a parent: the window places it.
    explicit FolderTree(QWidget* window);
    ~FolderTree() override;

    BrowserTreeView* view() const { return view_; }
    TreeModel* model() const { return model_; }

    // How a row's picture is drawn; tests may leave it unset.
    void setPictures(std::function<QIcon(NodePicture)> pictures);

    // ---- Roots (FolderTreeRoots.cpp) ----
    // Each makes the tree's roots anew, in their order, drawn once; the
    // rows they replace go back to the system and no item stays current.
    // Each root is resolved once, here, links included, and kept as the
    // path the kernel names it by: every command below it finds it again
    // without following a link. The volumes listed:
    void showVolumes(const platform::VolumeList* volumes);
    // The folder a chooser listed and held (a link chosen stands for its
    // folder): 0, or the errno that
    // kept it from becoming the root (the tree is then left as it was).
    platform::SystemError showFolder(const platform::HeldFolder& chosen);
    // Items dropped from outside, by their paths in the drag's order: a link
    // to a folder becomes that folder, a link to anything else stays a link.
    void showDropped(const std::vector<std::string>& paths);
    // A search's results, as the search made their rows (searchRows::of),
    // each a root in the run's order.
    void showFindings(std::vector<TreeNodePtr> rows);
    // No root at all.
    void clearRoots() { setRoots({}); }
    std::size_t rootCount() const;

    // ---- Rows ----
    // Expands or collapses a node as a click on its expander would, listing
    // or dropping its children.
    void setExpanded(const TreeNodePtr& node, bool expanded);
    bool isExpanded(const TreeNodePtr& node) const;

    // ---- Changes (FolderTreeChanges.cpp) ----
    // An item changed through a panel's hold: which item it is, and its name now.
    struct SavedItem {
        platform::ItemIdentity identity;
        std::string nameNow;
    };
    // The one way a change a command made shows, whatever the user did
    // since: items of the folder at `folder` were made, changed, renamed or
    // removed. Every expanded row of that folder lists it again in place,
    // without a collapse, its open subfolders staying open and listed again
    // too; a root that lay in it stays only while it is still found as it
    // showed. Highlighted rows the new listing drops leave no command on
    // them (the selection says selectionDropped). With `saved`, the row
    // that shows the saved item stays current and highlighted if it is the
    // current row, and a root that shows it takes its new name.
    void folderChanged(const std::string& folder, const std::optional<SavedItem>& saved = std::nullopt);
    // The row that shows `path`, a command's new item, is scrolled into view
    // once its folder is listed again; the view otherwise keeps its place.
    void revealWhenListed(const std::string& path);

    // ---- Listings ----
    // Each expanded folder's listing, their progress and their stop.
    FolderListings& listings() const { return *listings_; }

    // ---- The current item and the highlighted rows ----
    TreeSelection& selection() const { return *selection_; }

signals:
    // A folder was expanded (its listing started) or collapsed (its rows dropped).
    void folderExpanded(const TreeNodePtr& node);
    void folderCollapsed(const TreeNodePtr& node);
    void rowDoubleClicked(const TreeNodePtr& node);
    // The contextual menu asked for, at this point of the screen.
    void contextualMenuAsked(const QPoint& globalPos);
    // Files or folders dropped from outside, by their paths, in the drag's
    // order; the node is the row under the drop point, if any.
    void itemsDropped(const TreeNodePtr& node, const std::vector<std::string>& paths);
    // The last listing under way has ended.
    void listingsSettled();

private:
    BrowserTreeView* view_;
    TreeModel* model_;
    TreeSelection* selection_;
    FolderListings* listings_;
    ViewPlace* place_;

    // ---- Roots ----
    // The tree's roots become `roots`; what the old ones held goes back to
    // the system, and nothing they showed stays current.
    void setRoots(std::vector<TreeNodePtr> roots);

    // ---- Changes (FolderTreeChanges.cpp) ----
    // Lists `node` again in place; the current row follows to the row that
    // shows the same item only when that item is `keep`.
    void relist(const TreeNodePtr& node, const platform::ItemIdentity& keep);
};

}  // namespace browser
