// The tree's view and model, and the current item: a press on a row, or a
// key moving the selection, makes its item current, and every command and
// panel finds that item again through the row that showed it.
#include "browser/FolderTree.h"

#include "browser/BrowserTreeView.h"
#include "browser/FolderListings.h"
#include "browser/ReleasedRows.h"
#include "browser/TreeModel.h"
#include "browser/ViewPlace.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/ShownItem.h"
#include "platform/qt/TextDrag.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <utility>

namespace browser {

namespace {

std::function<void()>& rowFoundProbe() {
    static std::function<void()> probe;
    return probe;
}

}  // namespace

FolderTree::FolderTree(QWidget* window)
    : QObject(window), window_(window), view_(new BrowserTreeView), model_(new TreeModel(this)) {
    view_->setModel(model_);
    // What a listing does to the current row, once its rows are in.
    FolderListings::CurrentRow current;
    current.row = [this] { return currentRow_; };
    current.presses = [this] { return presses_; };
    current.take = [this](const TreeNodePtr& row, bool quietly) {
        currentRow_ = row;
        currentItem_ = row->ItemData;
        if (quietly) quietSelection_ = true;
        view_->selectionModel()->setCurrentIndex(model_->indexOf(row.get()),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (quietly) quietSelection_ = false;
    };
    current.forget = [this] { forgetCurrentItem(); };
    listings_ = new FolderListings(window, view_, model_, std::move(current), this);
    connect(listings_, &FolderListings::folderExpanded, this, &FolderTree::folderExpanded);
    connect(listings_, &FolderListings::folderCollapsed, this, &FolderTree::folderCollapsed);
    connect(listings_, &FolderListings::listingsSettled, this, &FolderTree::listingsSettled);
    // Rows the tree drops quietly are a folder's, listed again in place.
    place_ = new ViewPlace(view_, model_, this);
    connect(model_, &TreeModel::rowsAboutToBeRemoved, this, [this] {
        if (quietSelection_) place_->hold();
    });
    connect(this, &FolderTree::listingsSettled, place_, &ViewPlace::settle);
    connect(view_, &BrowserTreeView::mouseMove, this, [this](int, int y) { ypos_ = y; });
    connect(view_, &BrowserTreeView::nodeMouseDown, this,
            [this](const QModelIndex& index, int, int, Qt::KeyboardModifiers mods) {
                nodeMouseDown(model_->sharedNodeAt(index), mods);
            });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Rows the tree itself drops and brings back (a folder listed again)
        // are no choice of the user's; but a row gone for good must take
        // its commands with it.
        if (quietSelection_) {
            emit selectionRelisted();
            return;
        }
        // A key that moves the selection presses its new row, so a command
        // never acts on an item other than the highlighted one.
        if (view_->inKeyboardMove()) keyboardPress();
        // A row left highlighted alone by a change of selection after a
        // press (a Ctrl press taking the current row out of two) is current:
        // a command acts on the row the user sees highlighted.
        else if (currentRow_) {
            const std::vector<TreeNodePtr> selected = selectedNodes();
            if (selected.size() == 1 && selected.front() != currentRow_) setCurrentRow(selected.front());
        }
        emit selectionChanged();
    });
    // What the window does with a row, it is told of by node.
    connect(view_, &BrowserTreeView::AfterMouseDown, this, [this](const QModelIndex& index, int x) {
        ++presses_;
        emit rowPressed(model_->sharedNodeAt(index), x);
    });
    connect(view_, &BrowserTreeView::keyboardMove, this,
            [this](const QModelIndex& current) { emit keyMoved(model_->sharedNodeAt(current)); });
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

void FolderTree::nodeMouseDown(const TreeNodePtr& node, Qt::KeyboardModifiers modifiers) {
    if (!node) return;
    // Option on the old desktop is Alt here.
    if (!(modifiers & Qt::AltModifier)) {
        setCurrentRow(node);
        return;
    }
    const platform::FolderItem& item = node->ItemData;
    const std::string path = shellPathDrags_ ? item.shellPath() : item.path();
    const QRect rect(0, ypos_, view_->width(), view_->appearance().NodeHeight);
    // The path's own characters, not the escapes a row shows: what the text
    // is dropped on reads it as a path.
    platform::startTextDrag(window_, QString::fromStdString(platform::folderItemDetail::toDisplayUtf8(path)), rect);
}

void FolderTree::keyboardPress() {
    ++presses_;
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || !view_->selectionModel()->isRowSelected(current.row(), current.parent())) return;
    nodeMouseDown(model_->sharedNodeAt(current), Qt::NoModifier);
}

void FolderTree::setCurrentRow(const TreeNodePtr& node) {
    currentRow_ = node;
    currentItem_ = node->ItemData;
    emit currentItemChanged();
}

void FolderTree::forgetCurrentItem() {
    currentRow_.reset();
    currentItem_.reset();
    // No row stays highlighted for an item that is no longer current.
    if (view_->selectionModel()) view_->selectionModel()->clearSelection();
}

TreeNodePtr FolderTree::rowShowing(const platform::FolderItem& item) const {
    if (currentRow_ && currentRow_->ItemData == item) return currentRow_;
    return model_->rowOfPath(item.path());
}

void FolderTree::setRowFoundProbeForTesting(std::function<void()> probe) { rowFoundProbe() = std::move(probe); }

platform::HeldItem FolderTree::resolveCurrent() const {
    if (!currentItem_) return {};
    const TreeNodePtr row = rowShowing(*currentItem_);
    if (!row) return {};
    const platform::ShownItem found = TreeModel::resolve(*row);
    if (!found.valid()) return {};
    if (rowFoundProbe()) rowFoundProbe()();
    return platform::HeldItem(found);
}

bool FolderTree::hasSelection() const { return !view_->selectionModel()->selectedRows().isEmpty(); }

int FolderTree::selectedRow() const {
    const std::vector<TreeNodePtr> nodes = selectedNodes();
    if (nodes.empty()) return -1;
    // The row as the tree shows it, counting every visible row above.
    int row = 0;
    for (QModelIndex i = view_->indexAbove(model_->indexOf(nodes.front().get())); i.isValid(); i = view_->indexAbove(i))
        ++row;
    return row;
}

std::vector<TreeNodePtr> FolderTree::selectedNodes() const {
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    std::vector<std::pair<int, TreeNodePtr>> ordered;
    ordered.reserve(std::size_t(rows.size()));
    for (const QModelIndex& i : rows) {
        if (TreeNodePtr n = model_->sharedNodeAt(i)) ordered.emplace_back(view_->visualRect(i).top(), n);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TreeNodePtr> out;
    out.reserve(ordered.size());
    for (auto& p : ordered) out.push_back(std::move(p.second));
    return out;
}

void FolderTree::setPictures(std::function<QIcon(NodePicture)> pictures) {
    model_->setIconProvider(std::move(pictures));
}

void FolderTree::setRoots(std::vector<TreeNodePtr> roots) {
    // Nothing the old roots showed stays current, and no listing under them
    // goes on.
    currentRow_.reset();
    currentItem_.reset();
    listings_->dropExpansions(nullptr);
    model_->LockDrawing(true);
    std::vector<TreeNodePtr> gone = model_->RemoveAllNodes();
    for (TreeNodePtr& node : roots) model_->AppendNode(std::move(node));
    model_->LockDrawing(false);
    // The keys go on from the first root, as from the first row when the
    // tree takes the focus: Right opens it at once, where it would only
    // have been highlighted. Nothing is highlighted, so nothing is current.
    if (model_->rootCount() > 0)
        view_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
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
