#pragma once
// The single main window: it composes the tree of volumes, folders and
// files (FolderTree), the toolbar, the menus and the companion panels, and
// keeps the mounted-volume watch and the browser's state record.
#include "browser/Availability.h"
#include "browser/FolderListings.h"
#include "browser/FolderTree.h"
#include "browser/ItemOperations.h"
#include "browser/TreeNode.h"
#include "browser/TreeSelection.h"
#include "panels/PanelHost.h"
#include "panels/PanelSwitch.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/ItemIdentity.h"
#include "platform/programs/HandOffCheck.h"
#include "platform/system/WorkControl.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace app {
class TheToolBar;
}

namespace platform {
class ShownItem;
class VolumeList;
}

namespace panels {
class PanelContent;
class PanelPresentation;
}

namespace browser {

class BackgroundWork;
class BrowserTreeView;

class MainWindow : public QMainWindow {
    Q_OBJECT
    // First, as the state record below names what the tree holds.
    FolderTree* tree_;

public:
    // The one main window, built on first use.
    static MainWindow* instance();
    static MainWindow* existing();
    // The single window, created on first use and shown.
    static MainWindow* openShown();

    // Where the window reads the mounted volumes; tests give a fixed list.
    using VolumeSource = std::function<std::shared_ptr<const platform::VolumeList>()>;
    static void setVolumeSource(VolumeSource source);
    // Where a search looks (by default the home folder, then every volume);
    // tests give folders of their own.
    using SearchRootsSource = std::function<std::vector<std::string>()>;
    static void setSearchRootsSource(SearchRootsSource source);
    // Lets a test act once a search's walk has ended, before its results
    // become rows: where another program could swap a folder it read.
    static void setSearchFoundProbeForTesting(std::function<void()> probe);

    // The state record. The current item is kept and cleared by the tree's
    // selection; this names it.
    const std::optional<platform::FolderItem>& MyFolderItem;
    int MountedVolumes = 0;
    QString NewVersion;
    QString NewVersionDate;
    std::vector<TreeNodePtr> MyCollection;
    // Which commands the current item allows, read through flags(); the
    // handlers change them through availability() alone.
    Availability& availability() { return availability_; }
    const AvailabilityFlags& flags() const { return availability_.flags(); }

    // Controls.
    app::TheToolBar* MyToolBar = nullptr;
    QTimer* MyTimer = nullptr;
    BrowserTreeView* MyTreeList = nullptr;

    void Event_Open();
    void Event_Close();
    void MyTimer_Action();
    void MyTreeList_Open();
    void MyToolBar_Open();
    void MyToolBar_Action(QAction* item);
    void MyToolBar_DropDownMenuAction(QAction* item, QAction* menuItem);

    void ReadVolumes();
    void ReadFolder();
    // The tree is told what the settings say of it (invisible items, the
    // path a drag carries); at the start and after each save of them.
    void tellTreeTheSettings();
    FolderTree* tree() const { return tree_; }

    // The menu handlers are named after their menu items with "_Action".
    void FileOpenRoot_Action();
    void FileOpenFolder_Action();
    void AppleAbout_Action();

    // ---- Commands (MainWindowCommands.cpp): menu items, toolbar buttons,
    // the tree's contextual menu and double click. ----
    // Disables the menu items whose command the flags and settings do not
    // allow now and enables the others; run before a menu shows, before a
    // shortcut is matched and after every change of the flags.
    void Event_EnableMenuItems();
    void OptionFind_Action();
    void OptionDuplicate_Action();
    void OptionDuplicateDesktop_Action();
    void OptionSaveHexa_Action();
    void OptionDelete_Action();
    void OptionFinder_Action();
    void ContactMail_Action();
    void ContactSite_Action();
    void HelpGuide_Action();
    void MyTreeList_NodeDoubleClick(const TreeNodePtr& node, int x, int y);
    // Appends the entries to `base`; true exactly when it appended them.
    bool MyTreeList_ConstructContextualMenu(QMenu* base, int x, int y);
    bool MyTreeList_ContextualMenuAction(QAction* entry);
    // ---- end of commands ----

    int VolumeCount() const;
    ~MainWindow() override;

    // --- Preferences (MainWindowPrefs.cpp) ---
    // Runs the preferences sheet on this window; on "Save" stores the sheet
    // into the settings, rewrites the preferences file, re-styles the tree and
    // lists the volumes again. The Launch submenu is rebuilt either way.
    void DisplayPrefs();
    void ApplePrefs_Action();
    // --- end of preferences ---

    // ---- Companion panels (MainWindowPanels.cpp): the information panel
    // and the hexadecimal view. Each switch holds its panel's open flag and
    // opens the presentation the settings name; tests give it their own.
    // The window builds the presentations and owns them (as their parent)
    // until they close; these hand out the open one, nullptr while closed. ----
    panels::PanelSwitch& infosSwitch() { return infos_; }
    panels::PanelSwitch& hexaSwitch() { return hexa_; }
    panels::PanelPresentation* infosPanel() const;
    // The information panel's save under way, off the window's thread.
    bool infosSaving() const;
    // For the program's end: waits for the information panel's save under
    // way, and says where another program may go on writing a list of
    // hidden items a save replaced.
    void endInfosSaves();
    panels::PanelPresentation* hexaPanel() const;
    // The show-or-hide commands of the two panels' menu items.
    void OptionInfos_Action() { infos_.toggle(); }
    void OptionHexa_Action() { hexa_.toggle(); }
    // ---- end of companion panels ----

    // ---- Search (MainWindowSearch.cpp) ------------------------------------
    // The whole search as the person starts it: the sheet, the query text,
    // the run under the wait window and its results as the tree's roots.
    void ShowSpotlight();
    void ExecuteQuery(const QString& query);
    // Where a search looks: the home folder and the listed volumes but "/".
    std::vector<std::string> searchRoots() const;
    // ---- end of search ----------------------------------------------------

    // --- Software update (MainWindowUpdate.cpp) -------------------------
    // The versions file, fetched at most once a run into its cache file.
    bool ConnectionAvailable();
    // "version;date" when the versions file offers `name` another version.
    QString CheckUpdate(const QString& name);
    // The download window for the offer; quits after a successful update.
    void ShowUpdate(const QString& offer);
    // The check when the window opens (FlagUpdate), from the menu item
    // "Update…" and from the toolbar button "Update": they differ only in
    // their messages.
    void startupUpdateCheck();
    // The start-up check waits for the window to be on screen, so that its
    // message comes over a window the user can already see and use.
    bool startupCheckPending() const { return startupCheckPending_; }
    void AppleUpdate_Action();
    void toolUpdateAction();
    // --- end of software update ------------------------------------------

    // ---- Browsing and item operations: the press and selection handlers
    // with the availability flags and drops (MainWindowSelection.cpp,
    // MainWindowDrop.cpp); the tree lists and drops a folder's rows itself.
    // Delete, duplicate and the hexadecimal dump are ItemOperations'; the
    // handlers below hand it the item or the collection. ----

    void MyTreeList_SelectionChanged();
    void MyTreeList_AfterMouseDown(const TreeNodePtr& node, int x);
    void MyTreeList_DropObject(const TreeNodePtr& node, const std::vector<std::string>& droppedPaths);

    void DeleteItem(const platform::FolderItem& item) { itemOps_.deleteItem(item); }
    void DeleteFolder(const platform::FolderItem& folder) { itemOps_.deleteFolder(folder); }
    void MultipleDeleteItem();
    void DuplicateItem(const platform::FolderItem& item, bool onDesktop) { itemOps_.duplicate(item, onDesktop); }
    void MultipleDuplicateItem(bool onDesktop);
    void SaveHexa(const platform::FolderItem& item) { itemOps_.saveHexa(item); }

    // Whether a row of the tree is selected: the one way every part of the
    // window asks it.
    bool rowSelected() const { return tree_->selection().hasSelection(); }
    // The selected nodes in the order of their rows.
    std::vector<TreeNodePtr> SelectedNodes() const { return tree_->selection().selectedNodes(); }
    // Expands or collapses a node as a click on its expander would, running
    // the expansion handlers.
    void SetExpanded(const TreeNodePtr& node, bool expanded) { tree_->setExpanded(node, expanded); }
    bool isExpanded(const TreeNodePtr& node) const { return tree_->isExpanded(node); }
    // ---- end of browsing and item operations ----

    // ---- Long work (MainWindowWork.cpp): listings, deletions, copies and
    // dumps run off the window's thread; their results reach the tree in the
    // order the commands give them. ----
    // Whether some started work has not yet shown its result in the tree.
    bool workPending() const;
    // The deletion, copy or dump under way, or nullptr.
    BackgroundWork* runningWork() const { return work_; }
    // Whether a listing is under way and not stopped.
    bool listingsRunning() const { return tree_->listings().listingsRunning(); }
signals:
    // The last pending work has shown its result.
    void workSettled();

public:
    // ---- end of long work ----

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Keeps the menu items' states current before any shortcut is matched.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // No menu of toolbars: the toolbar is never hidden by the user.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    MainWindow();
    void connectMenus();
    void connectCommands();
    // The single-item operation on MyFolderItem, or the multiple one on
    // MyCollection while several nodes are selected.
    void deleteCurrent();
    void duplicateCurrent(bool onDesktop);
    void showContextualMenu(const QPoint& globalPos);
    // Opens the file, or with `isLink` the link, with the desktop's program
    // for it; when none takes it, beeps and says `notOpened`.
    void openOrSay(const std::string& target, bool isLink, const QString& notOpened);
    // Why a path was not handed to another program, as a message says it.
    static QString handOffRefusal(const platform::HandOffCheck::Answer& answer);
    // Browsing and item operations: helpers.
    void connectTreeEvents();
    // What the item operations need of the window.
    ItemOperations::Host itemOperationsHost();
    void resetAfterNewRoots(bool closeHexa);
    // The one place the toolbar's item buttons change: as an availability
    // change says, and with `whileShown` only while the toolbar is visible.
    void applyButtons(const ButtonChanges& changes, bool whileShown = false);

    // ---- The current item (MainWindowSelection.cpp) ----
    static constexpr const char* kNotShown = browser::kNotShown;
    // The current item is gone (deleted): no row is current, and nothing
    // that acts on an item is offered until a row is pressed again.
    void forgetCurrentItem();
    // A folder closed: the panels and buttons follow what stays highlighted.
    void treeCollapsed(const TreeNodePtr& node);
    // The commands follow the selection as it is now (the rule of a press);
    // with `press`, a press made it, and may close the panels.
    void followSelection(bool press);
    // ---- end of the current item ----
    Availability availability_;
    std::shared_ptr<const platform::VolumeList> volumes() const;

    // ---- Long work (MainWindowWork.cpp) ----
    // Where a deletion, copy or dump runs, off the window's thread with its
    // progress dialog, its result coming back to the window's thread. While
    // it runs the window takes no input and no other such work starts.
    BackgroundWork& longWork();
    // True when `event` is input to this window that a running work refuses.
    // Escape stops the work (or the listings) from its first moment, and
    // other refused input brings the progress dialog up at once.
    bool inputRefused(QObject* watched, QEvent* event);
    BackgroundWork* work_ = nullptr;
    // ---- end of long work ----

    // Delete, duplicate and the hexadecimal dump, over the tree and the long work.
    ItemOperations itemOps_{*tree_, itemOperationsHost()};

    // ---- Companion panels (MainWindowPanels.cpp) ----
    static bool infosInDrawer();
    static bool hexaInDrawer();
    // The show-or-hide menu item of each panel, following its open flag.
    static void infosOpenChanged(bool open);
    static void hexaOpenChanged(bool open);
    // What either panel may ask of the window.
    panels::PanelHost panelHost();
    // Each panel's content, wired to what its changes ask of the window;
    // `drawer` names the presentation it is built for.
    panels::PanelContent* newInfosContent(bool drawer);
    panels::PanelContent* newHexaContent();
    // Opens `content` as the panel `panelSwitch` opens and closes: in the
    // drawer when `drawer`, else in the floating window. The one path both
    // panels open by.
    panels::CompanionPanel* showPanel(panels::PanelSwitch& panelSwitch, panels::PanelContent* content, bool drawer);
    panels::PanelSwitch infos_{[this](bool drawer) { return showPanel(infos_, newInfosContent(drawer), drawer); },
                               &MainWindow::infosInDrawer, &MainWindow::infosOpenChanged};
    panels::PanelSwitch hexa_{[this](bool drawer) { return showPanel(hexa_, newHexaContent(), drawer); },
                              &MainWindow::hexaInDrawer, &MainWindow::hexaOpenChanged};
    // ---- end of companion panels ----

    void startupCheckOnceExposed();
    bool startupCheckPending_ = false;
    int exposeWaits_ = 0;
};

}  // namespace browser
