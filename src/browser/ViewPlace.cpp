#include "browser/ViewPlace.h"

#include "browser/TreeModel.h"
#include "browser/TreeNode.h"

#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace browser {

ViewPlace::ViewPlace(QTreeView* view, TreeModel* model, QObject* parent) : QObject(parent), view_(view), model_(model) {
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) { rangeChanged(max); });
    connect(model_, &TreeModel::rowsInserted, this, &ViewPlace::rowsInserted);
}

void ViewPlace::hold() {
    if (!held_) held_ = view_->verticalScrollBar()->value();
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
}

void ViewPlace::showRevealed() {
    if (reveal_.empty()) return;
    const TreeNodePtr row = model_->rowOfPath(reveal_);
    if (!row) return;
    reveal_.clear();
    view_->scrollTo(model_->indexOf(row.get()), QAbstractItemView::EnsureVisible);
}

}  // namespace browser
