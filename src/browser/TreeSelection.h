#pragma once
// The tree's current item and its highlighted rows. A press on a row, or a
// key moving the selection, makes its item current, and every command and
// panel finds that item again through the row that showed it. The tree owns
// it and hands it to the listings for what they do to the current row; the
// window hears of presses, keys and the selection here.
#include "browser/FolderListings.h"
#include "browser/TreeNode.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace browser {

class BrowserTreeView;
class TreeModel;

class TreeSelection : public QObject {
    Q_OBJECT
public:
    // `window` is where a row dragged with Alt starts its drag from; the
    // view and the model are the tree's.
    TreeSelection(QWidget* window, BrowserTreeView* view, TreeModel* model, QObject* parent);

    // A row dragged with Alt drags its path quoted for the shell, as the
    // settings say.
    void setShellPathDrags(bool shell) { shellPathDrags_ = shell; }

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

    // ---- Highlighted rows ----
    // Whether any row is selected.
    bool hasSelection() const;
    // The first selected row as the tree shows it (-1 when none) and the
    // selected nodes in the order of their rows.
    int selectedRow() const;
    std::vector<TreeNodePtr> selectedNodes() const;

    // ---- What the tree's own changes do to them ----
    // What a listing does to the current row, once its rows are in.
    FolderListings::CurrentRow forListings();
    // The current row (null when none), and the presses and key moves so
    // far: a row found again after one is not highlighted over what the
    // user chose since.
    const TreeNodePtr& currentRow() const { return currentRow_; }
    std::uint64_t presses() const { return presses_; }
    // The tree's roots are made anew: nothing the old ones showed stays
    // current (their rows leave with the selection).
    void rootsReplaced();
    // `row` took a new name in place: when it is the current row, the
    // current item is its item under that name.
    void rowRenamed(const TreeNodePtr& row);
    // Runs `change`, in which the tree drops and brings back rows itself,
    // so that the window does not take it for a change of selection.
    void quietly(const std::function<void()>& change);
    bool inQuietChange() const { return quietSelection_; }
    // Highlighted rows left the tree: no command may act on them until a
    // row is highlighted again. Nothing stays current, unless `refindLater`:
    // the current row is then found again once its folder is listed.
    void dropSelection(bool refindLater = false);

signals:
    // A press or a key made another row the current one.
    void currentItemChanged();
    // The selection changed, after a key's move has made its row current.
    void selectionChanged();
    // The view has handled a press, on a row or on empty space (no node);
    // never sent for a press on an expander.
    void rowPressed(const TreeNodePtr& node, int x);
    // A key moved the selection to this row.
    void keyMoved(const TreeNodePtr& node);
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
    bool shellPathDrags_ = false;

    std::optional<platform::FolderItem> currentItem_;
    TreeNodePtr currentRow_;
    std::uint64_t presses_ = 0;
    // Where the pointer last was in the view, for a drag's rectangle.
    int ypos_ = 0;
    // Set while the tree itself drops and brings back rows.
    bool quietSelection_ = false;

    void setCurrentRow(const TreeNodePtr& node);
    void nodeMouseDown(const TreeNodePtr& node, Qt::KeyboardModifiers modifiers);
    // A key moved the selection: the new current row becomes the current item.
    void keyboardPress();
};

}  // namespace browser
