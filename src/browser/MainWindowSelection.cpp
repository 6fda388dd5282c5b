// Presses and selection in the tree: the current item, the selection at the
// last click, the availability flags with their toolbar buttons, the open
// companion panels kept on the current item. The tree itself makes a
// pressed row current.
#include "app/App.h"
#include "app/TheToolBar.h"
#include "browser/Availability.h"
#include "browser/BrowserTreeView.h"
#include "browser/HexaSizeLimit.h"
#include "browser/MainWindow.h"
#include "platform/identity/HeldItem.h"

#include <QAction>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>

namespace browser {

namespace {

bool withinHexaLimit(const platform::FolderItem& item) {
    const app::App& app = app::theApp();
    return HexaSizeLimit::within(app.FlagLimitHexa, app.SizeMaxHexa, item.length());
}

// The same, of the held item's own length rather than what its name leads to now.
bool withinHexaLimit(const platform::HeldItem& item) {
    struct stat st {};
    if (!item.status(st)) return false;
    const app::App& app = app::theApp();
    return HexaSizeLimit::within(app.FlagLimitHexa, app.SizeMaxHexa,
                                 S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0);
}

// The kind of the item as its row finds it held; a folder is told from a
// volume by its kind code.
PressedKind kindOf(const std::optional<platform::FolderItem>& item, const platform::HeldItem& held) {
    if (!item) return PressedKind::Nothing;
    struct stat st {};
    if (held.status(st) && !S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? PressedKind::File : PressedKind::Special;
    const std::string type = item->macType();
    if (type == "disk") return PressedKind::Volume;
    if (type == "fold") return PressedKind::Folder;
    return PressedKind::File;
}

}  // namespace

void MainWindow::connectTreeEvents() {
    TreeSelection& selection = tree_->selection();
    // After each handler the menu items follow the flags it may have changed.
    connect(tree_, &FolderTree::folderExpanded, this, &MainWindow::Event_EnableMenuItems);
    connect(tree_, &FolderTree::folderCollapsed, this, [this](const TreeNodePtr& node) {
        treeCollapsed(node);
        Event_EnableMenuItems();
    });
    connect(&selection, &TreeSelection::rowPressed, this, [this](const TreeNodePtr& node, int x) {
        MyTreeList_AfterMouseDown(node, x);
        Event_EnableMenuItems();
    });
    connect(&selection, &TreeSelection::selectionChanged, this, [this] {
        MyTreeList_SelectionChanged();
        // The view changes the selection after the press it reported too:
        // the release on empty space empties it, the release on one of
        // several rows keeps that row alone, a drag across rows extends it.
        // The commands follow it as it is, never as the press found it.
        followSelection(MyTreeList->inClick());
        Event_EnableMenuItems();
    });
    // A change listed a folder again without the highlighted rows: nothing
    // is offered on them until a row is highlighted again.
    connect(&selection, &TreeSelection::selectionDropped, this, [this] {
        applyButtons(availability_.itemGone());
        Event_EnableMenuItems();
    });
    // Whatever the tree does with its rows, a command is offered only on
    // rows highlighted now: none on a row the listing dropped, even one it
    // was to highlight again but no longer finds (made hidden).
    connect(&selection, &TreeSelection::selectionRelisted, this, [this] {
        followSelection(false);
        Event_EnableMenuItems();
    });
    connect(tree_, &FolderTree::itemsDropped, this, &MainWindow::MyTreeList_DropObject);
    // The window is settled when the tree's last listing ends with no other work left.
    connect(tree_, &FolderTree::listingsSettled, this, [this] {
        if (!workPending()) emit workSettled();
    });
}

void MainWindow::forgetCurrentItem() {
    tree_->selection().forgetCurrentItem();
    applyButtons(availability_.itemGone());
    Event_EnableMenuItems();
}

void MainWindow::treeCollapsed(const TreeNodePtr& node) {
    if (!node) return;
    // A row that stays highlighted stays the current item, whichever folder
    // closed: the panels keep showing it and the commands keep acting on it.
    // It is held again only while its row still finds it as shown.
    const platform::HeldItem shown = tree_->selection().resolveCurrent();
    if (!rowSelected()) infos_.clear();
    else if (shown.valid())
        infos_.showItem(shown);
    else if (MyFolderItem)
        infos_.clear();
    if (!rowSelected()) hexa_.clear();
    if (!rowSelected()) applyButtons(availability_.collapsedToNothing(app::theApp().FlagDelete));
}

void MainWindow::MyTreeList_SelectionChanged() {
    // Until the first press there is no current item to show; one that is
    // no longer what its row showed is not shown either. Both panels are
    // given the one hold found here.
    const platform::HeldItem shown = tree_->selection().resolveCurrent();
    if (shown.valid()) infos_.showItem(shown);
    else if (MyFolderItem)
        infos_.clear();
    if (!hexa_.isOpen()) return;
    if (shown.valid()) {
        if (!withinHexaLimit(shown)) hexa_.close();
        else
            hexa_.showItem(shown);
    } else if (MyFolderItem) {
        hexa_.clear();
    }
    if (!rowSelected()) applyButtons(availability_.selectionEmptied());
}

void MainWindow::MyTreeList_AfterMouseDown(const TreeNodePtr&, int) { followSelection(true); }

void MainWindow::followSelection(bool press) {
    MyCollection = SelectedNodes();
    const int n = int(MyCollection.size());
    // What applies follows what the row finds, held: a link, a pipe or a
    // device is offered neither the view, nor the dump, nor Duplicate.
    const platform::HeldItem held = n == 1 ? tree_->selection().resolveCurrent() : platform::HeldItem();
    const PressedKind kind = n == 1 ? kindOf(MyFolderItem, held) : PressedKind::Nothing;
    const bool within =
        kind == PressedKind::File && (held.valid() ? withinHexaLimit(held) : withinHexaLimit(*MyFolderItem));
    const AfterPressOutcome out = availability_.pressed(n, kind, within, app::theApp().FlagDelete);

    // The toolbar follows only while it is shown, but for an emptied
    // selection: a button shown later must not act on nothing. Only a press
    // closes the panels.
    if (press && out.closePanels && MyToolBar->isVisible()) {
        infos_.close();
        hexa_.close();
    }
    applyButtons(out, n != 0);
}

}  // namespace browser
