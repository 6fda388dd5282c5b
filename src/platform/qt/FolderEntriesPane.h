#pragma once
// What the save dialog and the choosers share: the enclosing-folder button
// and the folder shown, on one row, the folder's entries below, read on a
// thread by a FolderEntriesModel, and a status line under them. A row
// opened (double click, or Return on a highlighted row, which the dialog's
// default button must not take) goes to the dialog, which says what opening
// means; Return on no highlighted row is the default button's. The button
// opens the folder above. Whatever the dialog refuses, it says why on the
// status line, in the words below.
#include "platform/identity/HeldFolder.h"
#include "platform/system/SystemError.h"

#include <QObject>

#include <functional>
#include <string>

class QDialog;
class QHBoxLayout;
class QLabel;
class QListView;
class QModelIndex;
class QToolButton;

namespace platform {

class FolderEntriesModel;
class FittedTextLabel;

class FolderEntriesPane final : public QObject {
    Q_OBJECT
public:
    // The widgets are made as `dialog`'s children, in the order the keyboard
    // reaches them; `openFolder` is asked to show the folder above, and
    // `openEntry` to open a row.
    FolderEntriesPane(QDialog* dialog, std::function<void(HeldFolder)> openFolder,
                      std::function<void(const QModelIndex&)> openEntry);

    // The button and the folder, for the dialog's layout.
    QHBoxLayout* makeWhereRow() const;
    QListView* entries() const { return entries_; }
    QLabel* status() const;
    FolderEntriesModel* model() const { return model_; }

    // Shows the held folder; the dialog then lists it through model(). A
    // folder that could not be held leaves the one shown before.
    void show(HeldFolder folder);
    // Says why what the person asked for was not done; it stays said, the
    // folder listed again meanwhile, until another folder is shown.
    void refuse(const QString& why);

    // Why a row was not taken: its item is gone or another one since it was
    // listed (and the folder is listed again), or it cannot be read.
    static QString rowRefused(const QString& shownName, const SystemError& error);
    // Why a folder typed or asked for could not be opened.
    static QString pathRefused(const QString& path, const SystemError& error);
    // The folder shown, held since it was shown: what the dialog hands back
    // is taken in it.
    const HeldFolder& folder() const { return folder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QModelIndex&)> openEntry_;
    HeldFolder folder_;
    QToolButton* up_;
    FittedTextLabel* where_;
    QListView* entries_;
    FittedTextLabel* status_;
    FolderEntriesModel* model_;
    QString refusal_;
};

}  // namespace platform
