#include "platform/qt/SaveFileDialog.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/FolderEntriesPane.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace platform {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return std::filesystem::path(name).lexically_normal().string();
    std::string path = std::filesystem::path(folder + "/" + name).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& prompt, const QString& actionCaption,
                               const QString& mimeFilter, const QString& suggestedName, const std::string& folder)
    : QDialog(parent),
      name_(new QLineEdit(suggestedName, this)),
      pane_(new FolderEntriesPane(
          this, [this](const std::string& path) { openFolder(path); },
          [this](const QModelIndex& index) { openEntry(index); })),
      status_(new QLabel(this)) {
    WindowDecorations::apply(*this, WindowDecorations::Kind::Chooser);
    setWindowTitle(prompt);
    name_->setObjectName("name");
    connect(pane_->model(), &FolderEntriesModel::listed, this, [this](int error) {
        status_->setText(
            error ? tr("The folder could not be read (%1).").arg(QString::fromLocal8Bit(std::strerror(error)))
                  : QString());
    });
    status_->setObjectName("status");

    auto* form = new QFormLayout;
    form->addRow(tr("Save As:"), name_);
    form->addRow(tr("Where:"), pane_->makeWhereRow());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* action = buttons->addButton(actionCaption, QDialogButtonBox::AcceptRole);
    action->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveFileDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* kinds = new QLabel(this);
    if (!mimeFilter.isEmpty()) {
        const QMimeType kind = QMimeDatabase().mimeTypeForName(mimeFilter);
        patterns_ = kind.globPatterns();
        kinds->setText(kind.filterString());
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pane_->entries(), 1);
    layout->addWidget(status_);
    layout->addWidget(kinds);
    layout->addWidget(buttons);
    resize(520, 420);

    connect(pane_->entries(), &QListView::clicked, this, &SaveFileDialog::takeName);

    // The name without its extension is what a person retypes.
    name_->setFocus();
    const qsizetype dot = suggestedName.lastIndexOf('.');
    name_->setSelection(0, dot > 0 ? int(dot) : int(suggestedName.size()));
    openFolder(folder);
}

void SaveFileDialog::openFolder(const std::string& path) {
    pane_->show(path);
    status_->setText(tr("Reading the folder\u2026"));
    // The patterns are made into expressions where they are matched, on the
    // reading thread.
    pane_->model()->list(folder(), [patterns = patterns_, kinds = std::vector<QRegularExpression>()](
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

const std::string& SaveFileDialog::folder() const { return pane_->folder(); }

bool SaveFileDialog::reading() const { return pane_->model()->reading(); }

void SaveFileDialog::save() {
    const QString typed = name_->text();
    if (!typed.isEmpty()) saveAs(QFile::encodeName(typed).toStdString());
}

void SaveFileDialog::saveAs(const std::string& name) {
    const std::string path = joined(folder(), name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            name_->clear();
            openFolder(path);
            return;
        }
        const QString shown = displayText(std::filesystem::path(path).filename().string());
        QMessageBox ask(QMessageBox::Warning, windowTitle(),
                        tr("%1 already exists.\nDo you want to replace it?").arg(shown),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName("ReplaceMessage");
        ask.setDefaultButton(QMessageBox::No);
        // Closing it is its No.
        WindowDecorations::apply(ask, WindowDecorations::Kind::ClosableSheet);
        // The name comes from the user's folder: never markup.
        ask.setTextFormat(Qt::PlainText);
        if (ask.exec() != QMessageBox::Yes) return;
    }
    chosen_ = path;
    accept();
}

void SaveFileDialog::openEntry(const QModelIndex& index) {
    if (!index.isValid()) return;
    const FolderEntriesModel::Row& r = pane_->model()->row(index.row());
    if (r.isFolder) {
        openFolder(joined(folder(), r.name));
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
