#include "platform/qt/FolderEntriesPane.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/FittedTextLabel.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/LateRedraw.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStyle>
#include <QToolButton>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

QString quoted(const QString& name) { return QString::fromUtf8("\u201c%1\u201d").arg(name); }

QString errorText(const SystemError& error) { return QString::fromLocal8Bit(error.text().c_str()); }

// A path is shown whole on two lines where it fits; a sentence naming one
// may take a line more.
constexpr int kWhereLines = 2;
constexpr int kStatusLines = 3;

bool unauthorized(const SystemError& error) { return error == EACCES || error == EPERM; }

// The system's words for an item the user's rights keep closed.
const char* const kNoAuthorizations =
    "You have not authorizations.\nTo read this item, you must modify authorizations with your administrator "
    "password.";

}  // namespace

QString FolderEntriesPane::rowRefused(const QString& shownName, const SystemError& error) {
    if (unauthorized(error)) return tr(kNoAuthorizations);
    // Removed, swapped for another item or for a link since it was listed.
    if (error.is(SystemError::Reason::NotShown) || error == ENOENT || error == ENOTDIR || error == ELOOP)
        return tr("%1 is no longer the one listed here: the folder is listed again.").arg(quoted(shownName));
    return tr("%1 cannot be opened: %2.").arg(quoted(shownName), errorText(error));
}

QString FolderEntriesPane::pathRefused(const QString& path, const SystemError& error) {
    if (unauthorized(error)) return tr(kNoAuthorizations);
    if (error == ENOENT) return tr("%1 does not exist.").arg(quoted(path));
    if (error == ENOTDIR) return tr("%1 is not a folder.").arg(quoted(path));
    return tr("%1 cannot be opened: %2.").arg(quoted(path), errorText(error));
}

FolderEntriesPane::FolderEntriesPane(QDialog* dialog, std::function<void(HeldFolder)> openFolder,
                                     std::function<void(const QModelIndex&)> openEntry)
    : QObject(dialog),
      openEntry_(std::move(openEntry)),
      up_(new QToolButton(dialog)),
      where_(new FittedTextLabel(kWhereLines, true, dialog)),
      entries_(new QListView(dialog)),
      status_(new FittedTextLabel(kStatusLines, false, dialog)),
      model_(new FolderEntriesModel(dialog)) {
    up_->setObjectName("enclosingFolder");
    up_->setIcon(dialog->style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(tr("Enclosing folder"));
    where_->setObjectName("folder");
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    entries_->setObjectName("entries");
    entries_->setModel(model_);
    // Rows of one height: laying out a folder of any size costs next to nothing.
    entries_->setUniformItemSizes(true);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries_->installEventFilter(this);
    status_->setObjectName("status");
    // A folder's rows and its status come a moment after the pane is drawn
    // for it: each is drawn once more when they settle, so that a window
    // manager that dropped the damage of the first shows the second.
    for (QWidget* changing : {static_cast<QWidget*>(where_), entries_->viewport(), static_cast<QWidget*>(status_)})
        new LateRedraw(changing);
    connect(model_, &FolderEntriesModel::listed, this, [this](const SystemError& error) {
        if (unauthorized(error)) status_->setWhole(tr("You have not authorizations to read this item."));
        else if (error)
            status_->setWhole(tr("The folder could not be read (%1).").arg(errorText(error)));
        else
            status_->setWhole(refusal_);
    });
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

QLabel* FolderEntriesPane::status() const { return status_; }

void FolderEntriesPane::show(HeldFolder folder) {
    if (!folder.valid() && folder_.valid()) return;
    folder_ = std::move(folder);
    where_->setWhole(displayText(folder_.path()));
    up_->setEnabled(folder_.valid() && folder_.path() != "/");
    refusal_.clear();
    status_->setWhole(tr("Reading the folder\u2026"));
}

void FolderEntriesPane::refuse(const QString& why) {
    refusal_ = why;
    // While the folder is read again, the reading is what the line says.
    if (!model_->reading()) status_->setWhole(why);
}

bool FolderEntriesPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entries_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = entries_->currentIndex();
            if (current.isValid() && entries_->selectionModel()->isSelected(current)) {
                openEntry_(current);
                return true;
            }
            // The row the list made current as it took the keyboard was
            // never highlighted: Return goes on to the dialog, whose default
            // button takes it, and the list does not open the row.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
