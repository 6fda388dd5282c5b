#pragma once
// The folder chooser and the application chooser: a folder's entries to walk
// through, and a button that takes the one selected. The folder chooser
// lists subfolders and takes the folder shown when none is selected; the
// application chooser lists folders and what the launcher can start. Like
// the save dialog they answer at once however big the folder is (see
// FolderEntriesModel).
#include <QDialog>

#include <string>

class QModelIndex;

namespace platform {

class FolderEntriesPane;

class ItemChooserDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Folder, Application };

    ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                      const std::string& folder);

    const std::string& folder() const;
    // The item chosen, once the dialog was accepted.
    const std::string& chosenPath() const { return chosen_; }
    void openFolder(const std::string& path);
    bool reading() const;

private:
    void choose();
    void openEntry(const QModelIndex& index);

    Kind kind_;
    std::string chosen_;
    FolderEntriesPane* pane_;
};

}  // namespace platform
