#pragma once
// The save dialog: a name, the folder it goes into, and that folder's
// entries to walk through. The dialog answers at once however big the
// folder is (see FolderEntriesModel); a name can be typed and saved before
// the list has come.
#include <QDialog>
#include <QStringList>

#include <string>

class QLabel;
class QLineEdit;
class QModelIndex;

namespace platform {

class FolderEntriesPane;

class SaveFileDialog final : public QDialog {
    Q_OBJECT
public:
    // Opens on `folder`; only folders and the files `mimeFilter` names
    // ("text/plain") are listed.
    SaveFileDialog(QWidget* parent, const QString& prompt, const QString& actionCaption, const QString& mimeFilter,
                   const QString& suggestedName, const std::string& folder);

    // The folder shown, and the one the name is saved into.
    const std::string& folder() const;
    // The path chosen, once the dialog was accepted.
    const std::string& chosenPath() const { return chosen_; }
    // Shows `path` and starts reading it.
    void openFolder(const std::string& path);
    // The folder shown is still being read.
    bool reading() const;

private:
    void save();
    // `name` (bytes) in the folder shown, or a path; a folder is opened, an
    // existing file replaced only once the person said so.
    void saveAs(const std::string& name);
    void openEntry(const QModelIndex& index);
    void takeName(const QModelIndex& index);

    std::string chosen_;
    QStringList patterns_;
    QLineEdit* name_;
    FolderEntriesPane* pane_;
    QLabel* status_;
};

}  // namespace platform
