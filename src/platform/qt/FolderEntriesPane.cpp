#include "platform/qt/FolderEntriesPane.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStyle>
#include <QToolButton>

namespace platform {

FolderEntriesPane::FolderEntriesPane(QDialog* dialog, std::function<void(HeldFolder)> openFolder,
                                     std::function<void(const QModelIndex&)> openEntry)
    : QObject(dialog),
      openEntry_(std::move(openEntry)),
      up_(new QToolButton(dialog)),
      where_(new QLabel(dialog)),
      entries_(new QListView(dialog)),
      model_(new FolderEntriesModel(dialog)) {
    up_->setObjectName("enclosingFolder");
    up_->setIcon(dialog->style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(tr("Enclosing folder"));
    where_->setObjectName("folder");
    // A path from the user's disk: never markup.
    where_->setTextFormat(Qt::PlainText);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    entries_->setObjectName("entries");
    entries_->setModel(model_);
    // Rows of one height: laying out a folder of any size costs next to nothing.
    entries_->setUniformItemSizes(true);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries_->installEventFilter(this);
    // The folder above the one held, whatever its path leads to now.
    connect(up_, &QToolButton::clicked, this,
            [this, openFolder = std::move(openFolder)] { openFolder(folder_.parent()); });
    connect(entries_, &QListView::activated, this, [this](const QModelIndex& index) { openEntry_(index); });
}

QHBoxLayout* FolderEntriesPane::makeWhereRow() const {
    auto* row = new QHBoxLayout;
    row->addWidget(up_);
    row->addWidget(where_, 1);
    return row;
}

void FolderEntriesPane::show(HeldFolder folder) {
    if (!folder.valid() && folder_.valid()) return;
    folder_ = std::move(folder);
    where_->setText(displayText(folder_.path()));
    up_->setEnabled(folder_.valid() && folder_.path() != "/");
}

bool FolderEntriesPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entries_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && entries_->currentIndex().isValid()) {
            openEntry_(entries_->currentIndex());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
