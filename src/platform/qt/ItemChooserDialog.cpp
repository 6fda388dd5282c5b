#include "platform/qt/ItemChooserDialog.h"

#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/FolderEntriesPane.h"
#include "platform/qt/Launcher.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace platform {

ItemChooserDialog::ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                                     const std::string& folder)
    : QDialog(parent),
      kind_(kind),
      pane_(new FolderEntriesPane(
          this, [this](const std::string& path) { openFolder(path); },
          [this](const QModelIndex& index) { openEntry(index); })) {
    WindowDecorations::apply(*this, WindowDecorations::Kind::Chooser);
    setWindowTitle(prompt);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* action = buttons->addButton(actionCaption, QDialogButtonBox::AcceptRole);
    action->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ItemChooserDialog::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pane_->makeWhereRow());
    layout->addWidget(pane_->entries(), 1);
    if (kind_ == Kind::Application) {
        auto* kinds = new QLabel(tr("Folders, desktop entries and programs"), this);
        kinds->setObjectName("kinds");
        layout->addWidget(kinds);
    }
    layout->addWidget(buttons);
    resize(520, 420);

    pane_->entries()->setFocus();
    openFolder(folder);
}

void ItemChooserDialog::openFolder(const std::string& path) {
    pane_->show(path);
    if (kind_ == Kind::Folder) {
        pane_->model()->list(folder(), [](const FolderEntriesModel::Row& r) { return r.isFolder; });
        return;
    }
    // Whether a file can be started costs a call each: made on the reading thread.
    pane_->model()->list(folder(), [shown = folder()](const FolderEntriesModel::Row& r) {
        return r.isFolder || isLaunchable((std::filesystem::path(shown) / r.name).string());
    });
}

const std::string& ItemChooserDialog::folder() const { return pane_->folder(); }

bool ItemChooserDialog::reading() const { return pane_->model()->reading(); }

void ItemChooserDialog::choose() {
    const QModelIndex current = pane_->entries()->currentIndex();
    const bool rowChosen = current.isValid() && pane_->entries()->selectionModel()->isSelected(current);
    if (kind_ == Kind::Application) {
        if (rowChosen) openEntry(current);
        return;
    }
    chosen_ =
        rowChosen ? (std::filesystem::path(folder()) / pane_->model()->row(current.row()).name).string() : folder();
    accept();
}

void ItemChooserDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = pane_->model()->row(index.row());
    const std::string path = (std::filesystem::path(folder()) / r.name).lexically_normal().string();
    if (r.isFolder) {
        openFolder(path);
        return;
    }
    chosen_ = path;
    accept();
}

}  // namespace platform
