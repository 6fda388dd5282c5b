#pragma once
// The folder chooser: a folder's subfolders to walk through, and a button
// that takes the one selected, or the folder shown when none is. Like the
// save dialog it answers at once however big the folder is (see
// FolderEntriesModel).
#include <QDialog>

#include <string>

class QLabel;
class QListView;
class QModelIndex;
class QToolButton;

namespace platform {

class FolderEntriesModel;

class FolderChooserDialog final : public QDialog {
    Q_OBJECT
public:
    FolderChooserDialog(QWidget* parent, const QString& prompt, const QString& actionCaption,
                        const std::string& folder);

    const std::string& folder() const { return folder_; }
    // The folder chosen, once the dialog was accepted.
    const std::string& chosenPath() const { return chosen_; }
    void openFolder(const std::string& path);
    bool reading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void openEntry(const QModelIndex& index);

    std::string folder_;
    std::string chosen_;
    QToolButton* up_;
    QLabel* where_;
    QListView* entries_;
    FolderEntriesModel* model_;
};

}  // namespace platform
