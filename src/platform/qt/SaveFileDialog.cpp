#include "platform/qt/SaveFileDialog.h"

#include "platform/identity/TypedPathBreak.h"
#include "platform/identity/VisibleName.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/FolderEntriesPane.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace platform {
namespace {

// Where a typed name leads: the folder held, or for a typed path the
// folder it names (taken once, as typed), and the last component. Empty
// name: the typed text names a folder.
struct TypedPlace {
    HeldFolder where;
    std::string name;
    // The folder as typed, "" for the folder held.
    std::string folderTyped;
};

TypedPlace placeOfTyped(const HeldFolder& shown, const std::string& typed) {
    const std::size_t slash = typed.rfind('/');
    if (slash == std::string::npos) return {shown.duplicate(), typed, std::string()};
    std::string name = typed.substr(slash + 1);
    if (name == "." || name == "..") return {shown.openTyped(typed), std::string(), typed};
    std::string folder = typed.substr(0, slash + 1);
    HeldFolder where = shown.openTyped(folder);
    return {std::move(where), std::move(name), std::move(folder)};
}

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& prompt, const QString& actionCaption,
                               const QString& mimeFilter, const QString& suggestedName, HeldFolder folder)
    : QDialog(parent),
      name_(new QLineEdit(suggestedName, this)),
      pane_(new FolderEntriesPane(
          this, [this](HeldFolder folder) { openFolder(std::move(folder)); },
          [this](const QModelIndex& index) { openEntry(index); })) {
    WindowDecorations::apply(*this, WindowDecorations::Kind::Chooser);
    setWindowTitle(prompt);
    name_->setObjectName("name");

    auto* form = new QFormLayout;
    form->addRow(tr("Save As:"), name_);
    form->addRow(tr("Where:"), pane_->makeWhereRow());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* action = buttons->addButton(actionCaption, QDialogButtonBox::AcceptRole);
    action->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveFileDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* kinds = new QLabel(this);
    kinds->setObjectName("kinds");
    if (!mimeFilter.isEmpty()) {
        const QMimeType kind = QMimeDatabase().mimeTypeForName(mimeFilter);
        patterns_ = kind.globPatterns();
        kinds->setText(kind.filterString());
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pane_->entries(), 1);
    layout->addWidget(pane_->status());
    layout->addWidget(kinds);
    layout->addWidget(buttons);
    resize(520, 420);

    connect(pane_->entries(), &QListView::clicked, this, &SaveFileDialog::takeName);

    // The name without its extension is what a person retypes.
    name_->setFocus();
    const qsizetype dot = suggestedName.lastIndexOf('.');
    name_->setSelection(0, dot > 0 ? int(dot) : int(suggestedName.size()));
    openFolder(std::move(folder));
}

void SaveFileDialog::openFolder(HeldFolder folder) {
    if (!folder.valid() && pane_->folder().valid()) {
        pane_->refuse(FolderEntriesPane::pathRefused(displayText(folder.path()), folder.error()));
        return;
    }
    pane_->show(std::move(folder));
    // The patterns are made into expressions where they are matched, on the
    // reading thread.
    pane_->model()->list(pane_->folder(), [patterns = patterns_, kinds = std::vector<QRegularExpression>()](
                                              const FolderEntriesModel::Row& r) mutable {
        if (r.isFolder || patterns.isEmpty()) return true;
        if (kinds.empty())
            for (const QString& p : patterns)
                kinds.emplace_back(QRegularExpression::wildcardToRegularExpression(p),
                                   QRegularExpression::CaseInsensitiveOption);
        for (const QRegularExpression& k : kinds)
            if (k.match(r.shown).hasMatch()) return true;
        return false;
    });
}

const HeldFolder& SaveFileDialog::folder() const { return pane_->folder(); }

bool SaveFileDialog::reading() const { return pane_->model()->reading(); }

void SaveFileDialog::save() {
    const QString typed = name_->text();
    if (typed.isEmpty()) return;
    // The field holds names as every place shows them, escapes and all, and
    // reads back to their very bytes.
    const std::optional<std::string> name = nameFromVisible(typed.toStdString());
    if (!name) {
        Beep();
        pane_->refuse(tr("This name cannot be used: %1").arg(QString::fromUtf8(kNoEscapeThere)));
        return;
    }
    saveAs(*name);
}

void SaveFileDialog::saveAs(const std::string& name) {
    auto [where, file, folderTyped] = placeOfTyped(folder(), name);
    // What was typed stays, to be mended; what is said is the folder on the
    // way that is missing or no folder, never the name to save under, which
    // need not exist.
    if (!where.valid()) {
        const TypedPathBreak broken = TypedPathBreak::find(folder(), folderTyped);
        pane_->refuse(
            FolderEntriesPane::pathRefused(displayText(broken.upTo), broken.error ? broken.error : where.error()));
        return;
    }
    if (file.empty()) {
        name_->clear();
        openFolder(std::move(where));
        return;
    }
    // What stands at the name now, in the folder held, is what the question
    // names and the only file a Yes lets the save replace.
    struct stat st {};
    ItemIdentity shown;
    if (::fstatat(where.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            name_->clear();
            openFolder(where.child(file));
            return;
        }
        shown = ItemIdentity::at(where.fd(), file.c_str());
        QMessageBox ask(QMessageBox::Warning, windowTitle(),
                        tr("%1 already exists.\nDo you want to replace it?").arg(displayText(file)),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName("ReplaceMessage");
        ask.setDefaultButton(QMessageBox::No);
        // Closing it is its No.
        WindowDecorations::apply(ask, WindowDecorations::Kind::ClosableSheet);
        // The name comes from the user's folder: never markup.
        ask.setTextFormat(Qt::PlainText);
        if (ask.exec() != QMessageBox::Yes) return;
    }
    chosen_ = ChosenEntry{std::move(where), file, shown};
    accept();
}

void SaveFileDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = pane_->model()->row(index.row());
    if (r.isFolder) {
        // The folder the row listed, never another put at its name since:
        // that one is refused, saying so, and the folder listed again.
        HeldFolder inside = folder().child(r.name, &r.identity);
        if (!inside.valid()) {
            const QString why = FolderEntriesPane::rowRefused(r.shown, inside.error());
            openFolder(folder().duplicate());
            pane_->refuse(why);
            return;
        }
        openFolder(std::move(inside));
        return;
    }
    // The row's own bytes: its shown name may not lead back to it.
    name_->setText(r.shown);
    saveAs(r.name);
}

void SaveFileDialog::takeName(const QModelIndex& index) {
    if (!index.isValid() || pane_->model()->row(index.row()).isFolder) return;
    name_->setText(pane_->model()->row(index.row()).shown);
}

}  // namespace platform
