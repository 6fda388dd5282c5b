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

#include <memory>

namespace platform {

ItemChooserDialog::ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                                     HeldFolder folder)
    : QDialog(parent),
      kind_(kind),
      pane_(new FolderEntriesPane(
          this, [this](HeldFolder folder) { openFolder(std::move(folder)); },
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
    openFolder(std::move(folder));
}

void ItemChooserDialog::openFolder(HeldFolder folder) {
    // A folder that could not be held leaves the one shown.
    if (!folder.valid() && pane_->folder().valid()) return;
    pane_->show(std::move(folder));
    if (kind_ == Kind::Folder) {
        pane_->model()->list(pane_->folder(), [](const FolderEntriesModel::Row& r) { return r.isFolder; });
        return;
    }
    // Whether a file can be started costs a call each: made on the reading
    // thread, of the entry in the folder held.
    auto held = std::make_shared<const HeldFolder>(pane_->folder().duplicate());
    pane_->model()->list(pane_->folder(), [held](const FolderEntriesModel::Row& r) {
        return r.isFolder || isLaunchable(held->fd(), r.name);
    });
}

const HeldFolder& ItemChooserDialog::folder() const { return pane_->folder(); }

bool ItemChooserDialog::reading() const { return pane_->model()->reading(); }

void ItemChooserDialog::choose() {
    const QModelIndex current = pane_->entries()->currentIndex();
    const bool rowChosen = current.isValid() && pane_->entries()->selectionModel()->isSelected(current);
    if (kind_ == Kind::Application) {
        if (rowChosen) openEntry(current);
        return;
    }
    HeldFolder chosen;
    if (rowChosen) {
        const FolderEntriesModel::Row& r = pane_->model()->row(current.row());
        chosen = folder().child(r.name, &r.identity);
    } else {
        chosen = folder().duplicate();
    }
    // A row whose folder is no longer the one listed is not taken: the
    // folder shown lists again.
    if (!chosen.valid()) {
        openFolder(folder().duplicate());
        return;
    }
    const ItemIdentity identity = chosen.identity();
    chosen_ = ChosenEntry{std::move(chosen), std::string(), identity};
    accept();
}

void ItemChooserDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = pane_->model()->row(index.row());
    if (r.isFolder) {
        openFolder(folder().child(r.name, &r.identity));
        return;
    }
    // The entry as its row listed it: another item put at its name since is
    // not what the person chose.
    if (!ItemIdentity::at(folder().fd(), r.name.c_str()).sameItem(r.identity)) {
        openFolder(folder().duplicate());
        return;
    }
    chosen_ = ChosenEntry{folder().duplicate(), r.name, r.identity};
    accept();
}

}  // namespace platform
