#pragma once
// The folder chooser and the application chooser: a folder's entries to walk
// through, a field to type a path in, and a button that takes the one
// selected. The folder chooser lists subfolders and takes the folder shown
// when none is selected; the application chooser lists folders and what the
// launcher can start. Like the save dialog they answer at once however big
// the folder is (see FolderEntriesModel).
#include "platform/identity/ChosenEntry.h"
#include "platform/identity/HeldFolder.h"
#include "platform/system/SystemError.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QModelIndex;

namespace platform {

class FolderEntriesPane;

class ItemChooserDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Folder, Application };

    ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                      HeldFolder folder);

    // The folder shown, held since it was listed.
    const HeldFolder& folder() const;
    // The item chosen, once the dialog was accepted, in the folder held: an
    // application by its name there and the identity its row listed; a
    // folder as the folder itself, held (its name empty).
    const ChosenEntry& chosen() const { return chosen_; }
    ChosenEntry takeChosen() { return std::move(chosen_); }
    void openFolder(HeldFolder folder);
    bool reading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void openEntry(const QModelIndex& index);
    // The path typed, taken once: a folder is shown, a file is the
    // application chosen; else the dialog says why not.
    void goTo(const QString& typed);
    // The row shown as `shownName` was not taken: said, and the folder
    // listed again.
    void refuseRow(QString shownName, SystemError error);

    Kind kind_;
    ChosenEntry chosen_;
    QLineEdit* location_;
    FolderEntriesPane* pane_;
};

}  // namespace platform
