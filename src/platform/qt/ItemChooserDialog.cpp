#include "platform/qt/ItemChooserDialog.h"

#include "platform/identity/TypedPathBreak.h"
#include "platform/identity/VisibleName.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/FolderEntriesPane.h"
#include "platform/qt/Launcher.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>
#include <optional>

namespace platform {
namespace {

// "~" stands for the home folder, as in the desktop's choosers.
std::string withHome(std::string typed) {
    if (typed == "~" || typed.rfind("~/", 0) == 0) typed.replace(0, 1, SpecialFolders::home());
    return typed;
}

}  // namespace

ItemChooserDialog::ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                                     HeldFolder folder)
    : QDialog(parent),
      kind_(kind),
      location_(new QLineEdit(this)),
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
    // Return in the field goes to the default button, which takes the path
    // typed before any row.
    location_->setObjectName("location");
    auto* form = new QFormLayout;
    form->addRow(tr("Location:"), location_);
    form->addRow(tr("Where:"), pane_->makeWhereRow());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pane_->entries(), 1);
    layout->addWidget(pane_->status());
    if (kind_ == Kind::Application) {
        auto* kinds = new QLabel(tr("Folders, desktop entries and programs"), this);
        kinds->setObjectName("kinds");
        layout->addWidget(kinds);
    }
    layout->addWidget(buttons);
    resize(520, 420);

    pane_->entries()->installEventFilter(this);
    pane_->entries()->setFocus();
    openFolder(std::move(folder));
}

bool ItemChooserDialog::eventFilter(QObject* watched, QEvent* event) {
    // As in the desktop's choosers, a path begun in the list goes on in the
    // location field; other keys still find a row by its name.
    if (watched == pane_->entries() && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text == "/" || text == "~") {
            location_->setText(text);
            location_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ItemChooserDialog::openFolder(HeldFolder folder) {
    // A folder that could not be held leaves the one shown, saying why.
    if (!folder.valid() && pane_->folder().valid()) {
        pane_->refuse(FolderEntriesPane::pathRefused(displayText(folder.path()), folder.error()));
        return;
    }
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
    if (!location_->text().isEmpty()) {
        goTo(location_->text());
        return;
    }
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
        // A row whose folder is no longer the one listed is not taken.
        if (!chosen.valid()) {
            refuseRow(r.shown, chosen.error());
            return;
        }
    } else {
        chosen = folder().duplicate();
        if (!chosen.valid()) {
            pane_->refuse(FolderEntriesPane::pathRefused(displayText(folder().path()), chosen.error()));
            return;
        }
    }
    const ItemIdentity identity = chosen.identity();
    chosen_ = ChosenEntry{std::move(chosen), std::string(), identity};
    accept();
}

void ItemChooserDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = pane_->model()->row(index.row());
    if (r.isFolder) {
        HeldFolder inside = folder().child(r.name, &r.identity);
        if (!inside.valid()) {
            refuseRow(r.shown, inside.error());
            return;
        }
        openFolder(std::move(inside));
        return;
    }
    // The entry as its row listed it: another item put at its name since is
    // not what the person chose.
    const ItemIdentity now = ItemIdentity::at(folder().fd(), r.name.c_str());
    if (!now.sameItem(r.identity)) {
        refuseRow(r.shown, now.known() ? SystemError(SystemError::Reason::NotShown) : SystemError(errno));
        return;
    }
    chosen_ = ChosenEntry{folder().duplicate(), r.name, r.identity};
    accept();
}

void ItemChooserDialog::refuseRow(QString shownName, SystemError error) {
    openFolder(folder().duplicate());
    pane_->refuse(FolderEntriesPane::rowRefused(shownName, error));
}

void ItemChooserDialog::goTo(const QString& typed) {
    // Paths are typed as every place shows names, escapes and all.
    const std::optional<std::string> bytes = nameFromVisible(typed.toStdString());
    if (!bytes) {
        Beep();
        pane_->refuse(tr("This name cannot be used: %1").arg(QString::fromUtf8(kNoEscapeThere)));
        return;
    }
    const std::string path = withHome(*bytes);
    HeldFolder there = folder().openTyped(path);
    if (there.valid()) {
        location_->clear();
        openFolder(std::move(there));
        return;
    }
    // The part of the path that is missing or no folder is what is said.
    TypedPathBreak broken = TypedPathBreak::find(folder(), path);
    if (!broken.error) broken = {path, there.error()};
    if (kind_ == Kind::Application && broken.error == ENOTDIR && broken.upTo == path) {
        // A file typed: the application chosen, by its name in the folder
        // that holds it, as it is now.
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        HeldFolder holder = folder().openTyped(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
        const ItemIdentity identity = holder.valid() ? ItemIdentity::at(holder.fd(), name.c_str()) : ItemIdentity();
        if (identity.known() && !name.empty()) {
            chosen_ = ChosenEntry{std::move(holder), name, identity};
            accept();
            return;
        }
        if (holder.valid()) {
            pane_->refuse(FolderEntriesPane::pathRefused(typed, errno));
            return;
        }
    }
    // The whole path failing is named as typed; a part of it by its bytes.
    const QString shown = broken.upTo == path ? typed : displayText(broken.upTo);
    pane_->refuse(FolderEntriesPane::pathRefused(shown, broken.error));
}

}  // namespace platform
