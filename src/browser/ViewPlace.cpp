#include "browser/ViewPlace.h"

#include "browser/TreeModel.h"
#include "browser/TreeNode.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace browser {

ViewPlace::ViewPlace(QTreeView* view, TreeModel* model, QObject* parent) : QObject(parent), view_(view), model_(model) {
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) { rangeChanged(max); });
    connect(model_, &TreeModel::rowsInserted, this, &ViewPlace::rowsInserted);
}

void ViewPlace::hold() {
    if (!held_) held_ = view_->verticalScrollBar()->value();
}

void ViewPlace::holdKeys() {
    const QModelIndex current = view_->currentIndex();
    const TreeNode* node = current.isValid() ? model_->nodeAt(current) : nullptr;
    if (keys_ || !node) return;
    const TreeNodePtr folder = node->parent.lock();
    keys_ = Keys{node->ItemData.path(), folder ? folder->ItemData.path() : std::string(), current.row()};
}

void ViewPlace::reveal(const std::string& path) { reveal_ = path; }

void ViewPlace::rangeChanged(int max) {
    // The rows come back a batch at a time: the place is reached as soon as
    // there are rows enough below it.
    if (!held_ || max < *held_) return;
    view_->verticalScrollBar()->setValue(*held_);
    held_.reset();
    showRevealed();
}

void ViewPlace::rowsInserted() {
    if (!held_) showRevealed();
}

void ViewPlace::settle() {
    // The view lays out its rows later: the range the place is measured in
    // must be that of the rows now in.
    if (held_ || !reveal_.empty()) view_->doItemsLayout();
    // A folder shorter than before: as near as it now allows.
    if (held_) {
        QScrollBar* bar = view_->verticalScrollBar();
        bar->setValue(std::min(*held_, bar->maximum()));
        held_.reset();
    }
    showRevealed();
    reveal_.clear();
    placeKeys();
}

void ViewPlace::placeKeys() {
    const std::optional<Keys> keys = std::exchange(keys_, std::nullopt);
    // A row the listing found again as it was is current already.
    if (!keys || view_->currentIndex().isValid()) return;
    // On the item when it is still listed, else just above where it stood,
    // so that Down goes to the row now in its place. Nothing is highlighted:
    // only a key the user presses chooses a row for the commands.
    QModelIndex at;
    if (const TreeNodePtr same = model_->rowOfPath(keys->path)) {
        at = model_->indexOf(same.get());
    } else {
        const TreeNodePtr folder = keys->folder.empty() ? nullptr : model_->rowOfPath(keys->folder);
        if (!keys->folder.empty() && !folder) return;
        const QModelIndex parent = folder ? model_->indexOf(folder.get()) : QModelIndex();
        const int rows = model_->rowCount(parent);
        at = keys->row > 0 && rows > 0 ? model_->index(std::min(keys->row, rows) - 1, 0, parent) : parent;
    }
    if (at.isValid()) view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
}

void ViewPlace::showRevealed() {
    if (reveal_.empty()) return;
    const TreeNodePtr row = model_->rowOfPath(reveal_);
    if (!row) return;
    reveal_.clear();
    view_->scrollTo(model_->indexOf(row.get()), QAbstractItemView::EnsureVisible);
}

}  // namespace browser
