#pragma once
// The single main window: the tree of volumes, folders and files, its
// toolbar, the mounted-volume watch, and the browser's state record.
#include "browser/TreeNode.h"
#include "platform/system/FolderItem.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BrowserTreeView;
class QAction;
class QTimer;
class TheToolBar;
class TreeModel;

namespace platform {
class VolumeList;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, built on first use.
    static MainWindow* instance();
    static MainWindow* existing();
    // The single window, created on first use and shown.
    static MainWindow* openShown();

    // Where the window reads the mounted volumes; tests give a fixed list.
    using VolumeSource = std::function<std::shared_ptr<const platform::VolumeList>()>;
    static void setVolumeSource(VolumeSource source);

    // The state record.
    int xpos = 0;
    int ypos = 0;
    std::optional<platform::FolderItem> MyFolderItem;
    bool InfosWindowIsOpen = false;
    TreeNodePtr CurrentNode;
    bool DeleteIsAvailable = false;
    bool HexaWindowIsOpen = false;
    int MountedVolumes = 0;
    QString NewVersion;
    QString NewVersionDate;
    bool HexaIsAvailable = false;
    bool FileIsAvailable = false;
    bool InfosIsAvailable = false;
    std::vector<TreeNodePtr> MyCollection;
    bool FlagMultipleSelection = false;

    // Controls.
    TheToolBar* MyToolBar = nullptr;
    QTimer* MyTimer = nullptr;
    BrowserTreeView* MyTreeList = nullptr;
    TreeModel* treeModel() const { return model_; }

    void Event_Open();
    void Event_Close();
    void MyTimer_Action();
    void MyTreeList_Open();
    void MyToolBar_Open();
    void MyToolBar_Action(QAction* item);
    void MyToolBar_DropDownMenuAction(QAction* item, QAction* menuItem);

    void ReadVolumes();
    void ReadFolder();

    void _FileOpenRoot_Action();
    void _FileOpenFolder_Action();
    void _AppleAbout_Action();

    int VolumeCount() const;
    ~MainWindow() override;

    // --- Preferences (MainWindowPrefs.cpp) ---
    // Runs the preferences sheet on this window; on "Save" stores the sheet
    // into the settings, rewrites the preferences file, re-styles the tree and
    // lists the volumes again. The Launch submenu is rebuilt either way.
    void DisplayPrefs();
    void _ApplePrefs_Action();
    // --- end of preferences ---

protected:
    void closeEvent(QCloseEvent* e) override;
    // No menu of toolbars: the toolbar is never hidden by the user.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    MainWindow();
    void connectMenus();
    void resetAfterNewRoots(bool closeHexa);
    std::shared_ptr<const platform::VolumeList> volumes() const;

    TreeModel* model_ = nullptr;
};
