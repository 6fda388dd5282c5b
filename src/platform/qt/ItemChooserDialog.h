#pragma once
// The folder chooser and the application chooser: a folder's entries to walk
// through, and a button that takes the one selected. The folder chooser
// lists subfolders and takes the folder shown when none is selected; the
// application chooser lists folders and what the launcher can start. Like
// the save dialog they answer at once however big the folder is (see
// FolderEntriesModel).
#include <QDialog>

#include <string>

class QLabel;
class QListView;
class QModelIndex;
class QToolButton;

namespace platform {

class FolderEntriesModel;

class ItemChooserDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Folder, Application };

    ItemChooserDialog(QWidget* parent, Kind kind, const QString& prompt, const QString& actionCaption,
                      const std::string& folder);

    const std::string& folder() const { return folder_; }
    // The item chosen, once the dialog was accepted.
    const std::string& chosenPath() const { return chosen_; }
    void openFolder(const std::string& path);
    bool reading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void openEntry(const QModelIndex& index);

    Kind kind_;
    std::string folder_;
    std::string chosen_;
    QToolButton* up_;
    QLabel* where_;
    QListView* entries_;
    FolderEntriesModel* model_;
};

}  // namespace platform
