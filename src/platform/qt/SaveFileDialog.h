#pragma once
// The save dialog: a name, the folder it goes into, and that folder's
// entries to walk through. The dialog answers at once however big the
// folder is (see FolderEntriesModel); a name can be typed and saved before
// the list has come.
#include "platform/identity/ChosenEntry.h"
#include "platform/identity/HeldFolder.h"

#include <QDialog>
#include <QStringList>

#include <string>

class QLineEdit;
class QModelIndex;

namespace platform {

class FolderEntriesPane;

class SaveFileDialog final : public QDialog {
    Q_OBJECT
public:
    // Opens on the held `folder`; only folders and the files `mimeFilter`
    // names ("text/plain") are listed.
    SaveFileDialog(QWidget* parent, const QString& prompt, const QString& actionCaption, const QString& mimeFilter,
                   const QString& suggestedName, HeldFolder folder);

    // The folder shown, held, and the one the name is saved into.
    const HeldFolder& folder() const;
    // What was chosen, once the dialog was accepted: the name in the very
    // folder the dialog listed, and the file the person agreed to replace
    // there (unknown when the name was free).
    const ChosenEntry& chosen() const { return chosen_; }
    ChosenEntry takeChosen() { return std::move(chosen_); }
    // Shows the held folder and starts reading it; one that could not be
    // held is said, and the folder shown stays.
    void openFolder(HeldFolder folder);
    // The folder shown is still being read.
    bool reading() const;

private:
    void save();
    // `name` (bytes) in the folder shown, or a path typed; a folder is
    // opened, an existing file replaced only once the person said so, and
    // only that very file.
    void saveAs(const std::string& name);
    void openEntry(const QModelIndex& index);
    void takeName(const QModelIndex& index);

    ChosenEntry chosen_;
    QStringList patterns_;
    QLineEdit* name_;
    FolderEntriesPane* pane_;
};

}  // namespace platform
