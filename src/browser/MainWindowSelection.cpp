// Presses and selection in the tree: the current item, the selection at the
// last click, the availability flags with their toolbar buttons, the open
// companion panels kept on the current item, and the Alt-press path drag.
#include "app/App.h"
#include "app/TheToolBar.h"
#include "browser/Availability.h"
#include "browser/BrowserTreeView.h"
#include "browser/HexaSizeLimit.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/TextDrag.h"
#include "platform/system/HeldItem.h"
#include "platform/system/ShownItem.h"

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>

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

PressedKind kindOf(const std::optional<platform::FolderItem>& item) {
    if (!item) return PressedKind::Nothing;
    const std::string type = item->macType();
    if (type == "disk") return PressedKind::Volume;
    if (type == "fold") return PressedKind::Folder;
    return PressedKind::File;
}

}  // namespace

void MainWindow::connectTreeEvents() {
    // After each handler the menu items follow the flags it may have changed.
    connect(MyTreeList, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        MyTreeList_BeforeNodeExpanding(model_->sharedNodeAt(index), index.row());
        Event_EnableMenuItems();
    });
    connect(MyTreeList, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        MyTreeList_BeforeNodeCollapsing(model_->sharedNodeAt(index), index.row());
        Event_EnableMenuItems();
    });
    connect(MyTreeList, &BrowserTreeView::mouseMove, this, &MainWindow::MyTreeList_MouseMove);
    connect(MyTreeList, &BrowserTreeView::nodeMouseDown, this,
            [this](const QModelIndex& index, int x, int y, Qt::KeyboardModifiers mods) {
                MyTreeList_NodeMouseDown(model_->sharedNodeAt(index), x, y, mods);
            });
    connect(MyTreeList, &BrowserTreeView::AfterMouseDown, this, [this](const QModelIndex& index, int x) {
        MyTreeList_AfterMouseDown(model_->sharedNodeAt(index), x);
        Event_EnableMenuItems();
    });
    connect(MyTreeList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A key that moves the selection presses its new row, so a command
        // never acts on an item other than the highlighted one.
        if (MyTreeList->inKeyboardMove()) keyboardPress();
        MyTreeList_SelectionChanged();
        Event_EnableMenuItems();
    });
    connect(MyTreeList, &BrowserTreeView::dropObject, this,
            [this](const QModelIndex& index, const std::vector<std::string>& paths) {
                MyTreeList_DropObject(model_->sharedNodeAt(index), paths);
            });
}

int MainWindow::SelectedIndex() const {
    const std::vector<TreeNodePtr> nodes = SelectedNodes();
    if (nodes.empty()) return -1;
    // The row as the tree shows it, counting every visible row above.
    int row = 0;
    for (QModelIndex i = MyTreeList->indexAbove(model_->indexOf(nodes.front().get())); i.isValid();
         i = MyTreeList->indexAbove(i))
        ++row;
    return row;
}

std::vector<TreeNodePtr> MainWindow::SelectedNodes() const {
    QModelIndexList rows = MyTreeList->selectionModel()->selectedRows();
    std::vector<std::pair<int, TreeNodePtr>> ordered;
    ordered.reserve(std::size_t(rows.size()));
    for (const QModelIndex& i : rows) {
        if (TreeNodePtr n = model_->sharedNodeAt(i)) ordered.emplace_back(MyTreeList->visualRect(i).top(), n);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TreeNodePtr> out;
    out.reserve(ordered.size());
    for (auto& p : ordered) out.push_back(std::move(p.second));
    return out;
}

void MainWindow::MyTreeList_MouseMove(int, int y) { ypos = y; }

void MainWindow::MyTreeList_NodeMouseDown(const TreeNodePtr& node, int, int, Qt::KeyboardModifiers modifiers) {
    if (!node) return;
    // Option on the old desktop is Alt here.
    if (!(modifiers & Qt::AltModifier)) {
        setCurrentRow(node);
        return;
    }
    const platform::FolderItem& item = node->ItemData;
    const std::string path = app::theApp().FlagShellPath ? item.shellPath() : item.path();
    const QRect rect(0, ypos, MyTreeList->width(), MyTreeList->appearance().NodeHeight);
    platform::startTextDrag(this, platform::displayText(path), rect);
}

void MainWindow::setCurrentRow(const TreeNodePtr& node) {
    currentRow_ = node;
    MyFolderItem = node->ItemData;
}

void MainWindow::forgetCurrentItem() {
    currentRow_.reset();
    MyFolderItem.reset();
    // No row stays highlighted for an item that is no longer current.
    if (MyTreeList->selectionModel()) MyTreeList->selectionModel()->clearSelection();
    applyButtons(availability_.itemGone());
    Event_EnableMenuItems();
}

namespace {

TreeNodePtr findRow(const std::vector<TreeNodePtr>& nodes, const std::string& path) {
    for (const TreeNodePtr& n : nodes) {
        if (n->ItemData.path() == path) return n;
        if (TreeNodePtr below = findRow(n->children, path)) return below;
    }
    return nullptr;
}

}  // namespace

TreeNodePtr MainWindow::rowShowing(const platform::FolderItem& item) const {
    if (currentRow_ && currentRow_->ItemData == item) return currentRow_;
    return findRow(model_->roots(), item.path());
}

namespace {

std::function<void()>& rowFoundProbe() {
    static std::function<void()> probe;
    return probe;
}

}  // namespace

void MainWindow::setRowFoundProbeForTesting(std::function<void()> probe) { rowFoundProbe() = std::move(probe); }

platform::HeldItem MainWindow::heldCurrentItem() const {
    if (!MyFolderItem) return {};
    const TreeNodePtr row = rowShowing(*MyFolderItem);
    if (!row) return {};
    const platform::ShownItem found = TreeModel::resolve(*row);
    if (!found.valid()) return {};
    if (rowFoundProbe()) rowFoundProbe()();
    return platform::HeldItem(found);
}

void MainWindow::MyTreeList_SelectionChanged() {
    // Until the first press there is no current item to show; one that is
    // no longer what its row showed is not shown either. Both panels are
    // given the one hold found here.
    const platform::HeldItem shown = heldCurrentItem();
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
    if (SelectedIndex() == -1) applyButtons(availability_.selectionEmptied());
}

void MainWindow::MyTreeList_AfterMouseDown(const TreeNodePtr&, int) {
    MyCollection = SelectedNodes();
    const int n = int(MyCollection.size());
    const PressedKind kind = n == 1 ? kindOf(MyFolderItem) : PressedKind::Nothing;
    const bool within = kind == PressedKind::File && withinHexaLimit(*MyFolderItem);
    const AfterPressOutcome out = availability_.pressed(n, kind, within, app::theApp().FlagDelete);

    // The toolbar follows only while it is shown.
    if (out.closePanels && MyToolBar->isVisible()) {
        infos_.close();
        hexa_.close();
    }
    applyButtons(out, true);
}

}  // namespace browser
