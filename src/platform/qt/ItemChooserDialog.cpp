#include "platform/qt/ItemChooserDialog.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/Launcher.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace platform {

ItemChooserDialog::ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                                     const std::string& folder)
    : QDialog(parent),
      kind_(kind),
      up_(new QToolButton(this)),
      where_(new QLabel(this)),
      entries_(new QListView(this)),
      model_(new FolderEntriesModel(this)) {
    WindowDecorations::apply(*this, WindowDecorations::Kind::ClosableSheet);
    setWindowTitle(prompt);
    up_->setObjectName("enclosingFolder");
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(tr("Enclosing folder"));
    where_->setObjectName("folder");
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    entries_->setObjectName("entries");
    entries_->setModel(model_);
    entries_->setUniformItemSizes(true);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries_->installEventFilter(this);

    auto* whereRow = new QHBoxLayout;
    whereRow->addWidget(up_);
    whereRow->addWidget(where_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* action = buttons->addButton(actionCaption, QDialogButtonBox::AcceptRole);
    action->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ItemChooserDialog::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(whereRow);
    layout->addWidget(entries_, 1);
    if (kind_ == Kind::Application) {
        auto* kinds = new QLabel(tr("Folders, desktop entries and programs"), this);
        kinds->setObjectName("kinds");
        layout->addWidget(kinds);
    }
    layout->addWidget(buttons);
    resize(520, 420);

    connect(up_, &QToolButton::clicked, this,
            [this] { openFolder(std::filesystem::path(folder_).parent_path().string()); });
    connect(entries_, &QListView::activated, this, &ItemChooserDialog::openEntry);
    entries_->setFocus();
    openFolder(folder);
}

void ItemChooserDialog::openFolder(const std::string& path) {
    folder_ = path.empty() ? std::string("/") : path;
    where_->setText(displayText(folder_));
    up_->setEnabled(folder_ != "/");
    if (kind_ == Kind::Folder) {
        model_->list(folder_, [](const FolderEntriesModel::Row& r) { return r.isFolder; });
        return;
    }
    // Whether a file can be started costs a call each: made on the reading thread.
    model_->list(folder_, [folder = folder_](const FolderEntriesModel::Row& r) {
        return r.isFolder || isLaunchable((std::filesystem::path(folder) / r.name).string());
    });
}

bool ItemChooserDialog::reading() const { return model_->reading(); }

void ItemChooserDialog::choose() {
    const QModelIndex current = entries_->currentIndex();
    const bool rowChosen = current.isValid() && entries_->selectionModel()->isSelected(current);
    if (kind_ == Kind::Application) {
        if (rowChosen) openEntry(current);
        return;
    }
    chosen_ = rowChosen ? (std::filesystem::path(folder_) / model_->row(current.row()).name).string() : folder_;
    accept();
}

void ItemChooserDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = model_->row(index.row());
    const std::string path = (std::filesystem::path(folder_) / r.name).lexically_normal().string();
    if (r.isFolder) {
        openFolder(path);
        return;
    }
    chosen_ = path;
    accept();
}

bool ItemChooserDialog::eventFilter(QObject* watched, QEvent* event) {
    // Return on a row opens it; the dialog's default button must not take it.
    if (watched == entries_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && entries_->currentIndex().isValid()) {
            openEntry(entries_->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace platform
