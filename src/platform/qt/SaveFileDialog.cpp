#include "platform/qt/SaveFileDialog.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/FolderEntriesModel.h"
#include "platform/qt/WindowDecorations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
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
      up_(new QToolButton(this)),
      where_(new QLabel(this)),
      entries_(new QListView(this)),
      status_(new QLabel(this)),
      model_(new FolderEntriesModel(this)) {
    WindowDecorations::apply(*this, WindowDecorations::Kind::ClosableSheet);
    setWindowTitle(prompt);
    name_->setObjectName("name");
    up_->setObjectName("enclosingFolder");
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(tr("Enclosing folder"));
    where_->setObjectName("folder");
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    entries_->setObjectName("entries");
    entries_->setModel(model_);
    // Rows of one height: laying out a folder of any size costs next to nothing.
    entries_->setUniformItemSizes(true);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries_->installEventFilter(this);
    connect(model_, &FolderEntriesModel::listed, this, [this](int error) {
        status_->setText(
            error ? tr("The folder could not be read (%1).").arg(QString::fromLocal8Bit(std::strerror(error)))
                  : QString());
    });
    status_->setObjectName("status");

    auto* form = new QFormLayout;
    form->addRow(tr("Save As:"), name_);
    auto* whereRow = new QHBoxLayout;
    whereRow->addWidget(up_);
    whereRow->addWidget(where_, 1);
    form->addRow(tr("Where:"), whereRow);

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
    layout->addWidget(entries_, 1);
    layout->addWidget(status_);
    layout->addWidget(kinds);
    layout->addWidget(buttons);
    resize(520, 420);

    connect(up_, &QToolButton::clicked, this,
            [this] { openFolder(std::filesystem::path(folder_).parent_path().string()); });
    connect(entries_, &QListView::activated, this, &SaveFileDialog::openEntry);
    connect(entries_, &QListView::clicked, this, &SaveFileDialog::takeName);

    // The name without its extension is what a person retypes.
    name_->setFocus();
    const qsizetype dot = suggestedName.lastIndexOf('.');
    name_->setSelection(0, dot > 0 ? int(dot) : int(suggestedName.size()));
    openFolder(folder);
}

void SaveFileDialog::openFolder(const std::string& path) {
    folder_ = path.empty() ? std::string("/") : path;
    where_->setText(displayText(folder_));
    up_->setEnabled(folder_ != "/");
    status_->setText(tr("Reading the folder\u2026"));
    // The patterns are made into expressions where they are matched, on the
    // reading thread.
    model_->list(folder_, [patterns = patterns_,
                           kinds = std::vector<QRegularExpression>()](const FolderEntriesModel::Row& r) mutable {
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

bool SaveFileDialog::reading() const { return model_->reading(); }

void SaveFileDialog::save() {
    const QString typed = name_->text();
    if (!typed.isEmpty()) saveAs(QFile::encodeName(typed).toStdString());
}

void SaveFileDialog::saveAs(const std::string& name) {
    const std::string path = joined(folder_, name);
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
    const FolderEntriesModel::Row& r = model_->row(index.row());
    if (r.isFolder) {
        openFolder(joined(folder_, r.name));
        return;
    }
    // The row's own bytes: its shown name may not lead back to it.
    name_->setText(r.shown);
    saveAs(r.name);
}

void SaveFileDialog::takeName(const QModelIndex& index) {
    if (!index.isValid() || model_->row(index.row()).isFolder) return;
    name_->setText(model_->row(index.row()).shown);
}

bool SaveFileDialog::eventFilter(QObject* watched, QEvent* event) {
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
