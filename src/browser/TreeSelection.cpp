// A press on a row, or a key moving the selection, makes its item current;
// the row that showed it is kept, so that every command and panel finds
// that item again through it rather than by a path looked up anew.
#include "browser/TreeSelection.h"

#include "browser/BrowserTreeView.h"
#include "browser/TreeModel.h"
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

TreeSelection::TreeSelection(QWidget* window, BrowserTreeView* view, TreeModel* model, QObject* parent)
    : QObject(parent), window_(window), view_(view), model_(model) {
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
}

FolderListings::CurrentRow TreeSelection::forListings() {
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
    return current;
}

void TreeSelection::nodeMouseDown(const TreeNodePtr& node, Qt::KeyboardModifiers modifiers) {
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

void TreeSelection::keyboardPress() {
    ++presses_;
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || !view_->selectionModel()->isRowSelected(current.row(), current.parent())) return;
    nodeMouseDown(model_->sharedNodeAt(current), Qt::NoModifier);
}

void TreeSelection::setCurrentRow(const TreeNodePtr& node) {
    currentRow_ = node;
    currentItem_ = node->ItemData;
    emit currentItemChanged();
}

void TreeSelection::forgetCurrentItem() {
    currentRow_.reset();
    currentItem_.reset();
    // No row stays highlighted for an item that is no longer current.
    if (view_->selectionModel()) view_->selectionModel()->clearSelection();
}

void TreeSelection::rootsReplaced() {
    currentRow_.reset();
    currentItem_.reset();
}

void TreeSelection::rowRenamed(const TreeNodePtr& row) {
    if (row == currentRow_) currentItem_ = row->ItemData;
}

void TreeSelection::quietly(const std::function<void()>& change) {
    quietSelection_ = true;
    change();
    quietSelection_ = false;
}

void TreeSelection::dropSelection(bool refindLater) {
    // No command may act on a row no longer highlighted, nor the panels
    // show it as current.
    if (!refindLater) forgetCurrentItem();
    emit selectionDropped();
}

TreeNodePtr TreeSelection::rowShowing(const platform::FolderItem& item) const {
    if (currentRow_ && currentRow_->ItemData == item) return currentRow_;
    return model_->rowOfPath(item.path());
}

void TreeSelection::setRowFoundProbeForTesting(std::function<void()> probe) { rowFoundProbe() = std::move(probe); }

platform::HeldItem TreeSelection::resolveCurrent() const {
    if (!currentItem_) return {};
    const TreeNodePtr row = rowShowing(*currentItem_);
    if (!row) return {};
    const platform::ShownItem found = TreeModel::resolve(*row);
    if (!found.valid()) return {};
    if (rowFoundProbe()) rowFoundProbe()();
    return platform::HeldItem(found);
}

bool TreeSelection::hasSelection() const { return !view_->selectionModel()->selectedRows().isEmpty(); }

int TreeSelection::selectedRow() const {
    const std::vector<TreeNodePtr> nodes = selectedNodes();
    if (nodes.empty()) return -1;
    // The row as the tree shows it, counting every visible row above.
    int row = 0;
    for (QModelIndex i = view_->indexAbove(model_->indexOf(nodes.front().get())); i.isValid(); i = view_->indexAbove(i))
        ++row;
    return row;
}

std::vector<TreeNodePtr> TreeSelection::selectedNodes() const {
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

}  // namespace browser
