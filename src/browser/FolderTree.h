#pragma once
// The tree of volumes, folders and files as the main window shows it: the
// view and its model, the listings of its expanded folders, the current
// item and the row that showed it. The window places the view and talks to
// the tree through the signals and queries below, and to the listings for
// their progress and stop.
#include "browser/TreeNode.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldFolder.h"
#include "platform/identity/HeldItem.h"
#include "platform/identity/ItemIdentity.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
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
class SpotlightQuery;
class VolumeList;
}  // namespace platform

namespace browser {

class BrowserTreeView;
class FolderListings;
class TreeModel;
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

    // ---- What the tree is told ----
    // A row dragged with Alt drags its path quoted for the shell, as the
    // settings say (which also tell the listings whether to list invisible
    // items).
    void setShellPathDrags(bool shell) { shellPathDrags_ = shell; }
    // How a row's picture is drawn; tests may leave it unset.
    void setPictures(std::function<QIcon(NodePicture)> pictures);

    // ---- The current item ----
    // The item last pressed (or reached by a key), as its row showed it.
    const std::optional<platform::FolderItem>& currentItem() const { return currentItem_; }
    // The current item is gone (deleted): no row is current, and no row
    // stays highlighted for it.
    void forgetCurrentItem();
    // The row that shows `item`: the current row when it does, else the
    // first row of the tree that does; nullptr when none does.
    TreeNodePtr rowShowing(const platform::FolderItem& item) const;
    // The current item, held as its row finds it now, when that is the item
    // the row showed; nothing held otherwise. The row is resolved once here,
    // and what the companion panels are given is this hold, never a path.
    platform::HeldItem resolveCurrent() const;
    // Lets a test act at the moment a row was found as shown, before what
    // was found is handed on: where another program could swap the item.
    static void setRowFoundProbeForTesting(std::function<void()> probe);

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
    // A search's results: each found item becomes a root, in the run's
    // order, as the walk found it (never looked up again by its path). The
    // rows are made where the search ran (a million results take a while),
    // and shown on the window's thread.
    struct Findings {
        std::vector<TreeNodePtr> rows;
    };
    static Findings rowsOf(const platform::SpotlightQuery& query);
    void showFindings(Findings findings);
    // No root at all.
    void clearRoots() { setRoots({}); }
    std::size_t rootCount() const;

    // ---- Rows ----
    // Whether any row is selected.
    bool hasSelection() const;
    // The first selected row as the tree shows it (-1 when none) and the
    // selected nodes in the order of their rows.
    int selectedRow() const;
    std::vector<TreeNodePtr> selectedNodes() const;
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
    // them (selectionDropped). With `saved`, the row that shows the saved
    // item stays current and highlighted if it is the current row, and a
    // root that shows it takes its new name.
    void folderChanged(const std::string& folder, const std::optional<SavedItem>& saved = std::nullopt);
    // The row that shows `path`, a command's new item, is scrolled into view
    // once its folder is listed again; the view otherwise keeps its place.
    void revealWhenListed(const std::string& path);

    // ---- Listings ----
    // Each expanded folder's listing, their progress and their stop.
    FolderListings& listings() const { return *listings_; }

signals:
    // A folder was expanded (its listing started) or collapsed (its rows dropped).
    void folderExpanded(const TreeNodePtr& node);
    void folderCollapsed(const TreeNodePtr& node);
    // A press or a key made another row the current one.
    void currentItemChanged();
    // The selection changed, after a key's move has made its row current.
    void selectionChanged();
    // The view has handled a press, on a row or on empty space (no node);
    // never sent for a press on an expander.
    void rowPressed(const TreeNodePtr& node, int x);
    // A key moved the selection to this row.
    void keyMoved(const TreeNodePtr& node);
    void rowDoubleClicked(const TreeNodePtr& node);
    // The contextual menu asked for, at this point of the screen.
    void contextualMenuAsked(const QPoint& globalPos);
    // Files or folders dropped from outside, by their paths, in the drag's
    // order; the node is the row under the drop point, if any.
    void itemsDropped(const TreeNodePtr& node, const std::vector<std::string>& paths);
    // The last listing under way has ended.
    void listingsSettled();
    // A change listed a folder again without the rows that were
    // highlighted: no command may act on them until a row is highlighted
    // again (the current row's item, when the new listing finds it as it
    // was, is highlighted again as a change of selection).
    void selectionDropped();
    // The tree itself dropped highlighted rows or brought them back (a
    // folder listed again): the commands follow what is highlighted now,
    // while the panels, which only the user's changes move, stay.
    void selectionRelisted();

private:
    QWidget* window_;
    BrowserTreeView* view_;
    TreeModel* model_;
    FolderListings* listings_;
    ViewPlace* place_;

    bool shellPathDrags_ = false;

    // ---- Roots ----
    // The tree's roots become `roots`; what the old ones held goes back to
    // the system, and nothing they showed stays current.
    void setRoots(std::vector<TreeNodePtr> roots);

    // ---- The current item ----
    std::optional<platform::FolderItem> currentItem_;
    TreeNodePtr currentRow_;
    // Presses and key moves so far: a row found again after one is not
    // highlighted over what the user chose since.
    std::uint64_t presses_ = 0;
    // Where the pointer last was in the view, for a drag's rectangle.
    int ypos_ = 0;
    void setCurrentRow(const TreeNodePtr& node);
    void nodeMouseDown(const TreeNodePtr& node, Qt::KeyboardModifiers modifiers);
    // A key moved the selection: the new current row becomes the current item.
    void keyboardPress();

    // ---- Changes (FolderTreeChanges.cpp) ----
    // Lists `node` again in place; the current row follows to the row that
    // shows the same item only when that item is `keep`.
    void relist(const TreeNodePtr& node, const platform::ItemIdentity& keep);
    // Highlighted rows left the tree: nothing stays current.
    void dropSelection();
    // Set while the tree itself drops and brings back rows, so that the
    // window does not take it for a change of selection.
    bool quietSelection_ = false;
};

}  // namespace browser
