// The main window's side of the information panel: showing it, the show and
// hide command, which presentation each call reaches, and what the panel's
// events ask of the window.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/MyMenu.h"
#include "app/TheToolBar.h"
#include "browser/BrowserTreeView.h"
#include "browser/TreeModel.h"
#include "info/InfosEvents.h"
#include "info/InfosHost.h"
#include "info/InfosWindowDrawer.h"
#include "info/InfosWindowFloat.h"

#include <QAction>
#include <QItemSelectionModel>

namespace {

// What the panel may ask of the main window.
class MainWindowInfosHost : public info::InfosHost {
public:
    // The host holds a plain pointer to the window and reads its fields at each call, so the panel
    // sees the current item and volumes as they are when it asks.
    explicit MainWindowInfosHost(MainWindow* w) : w_(w) {}
    std::optional<platform::FolderItem> currentItem() const override { return w_->MyFolderItem; }
    // InfosSelectedIndex gives only -1 or 0, so this is true exactly when the tree has a selected
    // row.
    bool hasSelectedNode() const override { return w_->InfosSelectedIndex() > -1; }
    QWidget* hostWindow() const override { return w_; }
    std::shared_ptr<const platform::VolumeList> volumes() const override { return w_->InfosVolumes(); }

private:
    MainWindow* w_;
};

}  // namespace

// The window keeps the host alive through infosHost_, while the panel module is given only the raw
// pointer.
void MainWindow::InfosInstall() {
    auto host = std::make_shared<MainWindowInfosHost>(this);
    info::setInfosHost(host.get());
    infosHost_ = host;
    auto& events = info::InfosEvents::instance();
    // A close from the panel itself only clears the flag, so the next toggle shows the panel
    // again.
    connect(&events, &info::InfosEvents::closed, this, [this] { InfosWindowIsOpen = false; });
    connect(&events, &info::InfosEvents::volumeSaved, this, [this] { ReadVolumes(); });
    connect(&events, &info::InfosEvents::itemSaved, this, &MainWindow::InfosRefreshCurrentNode);
    connect(OptionInfos(), &QAction::triggered, this, &MainWindow::_OptionInfos_Action);
}

void MainWindow::InfosUninstall() {
    InfosClose();
    // Comparing addresses leaves a host installed later by someone else in place; only this
    // window's own host is removed.
    if (static_cast<const void*>(info::infosHost()) == infosHost_.get()) info::setInfosHost(nullptr);
}

void MainWindow::ShowInfos() {
    InfosWindowIsOpen = true;
    OptionInfos()->setText(QStringLiteral("Hide informations…"));
    if (theApp().FlagInfoDrawer) info::InfosWindowDrawer::instance()->ShowWithin(this, 3);
    else info::InfosWindowFloat::instance()->Show();
    // The flag is set first so that InfosClearDisplay passes its open check and empties the new
    // panel when no row is selected.
    if (InfosSelectedIndex() == -1) InfosClearDisplay();
}

void MainWindow::_OptionInfos_Action() {
    if (!InfosWindowIsOpen) ShowInfos();
    else InfosClose();
}

// Each call reaches only the presentation the current FlagInfoDrawer setting names, and does
// nothing when no panel of that kind exists.
void MainWindow::InfosDisplay(const std::optional<platform::FolderItem>& item) {
    if (!InfosWindowIsOpen) return;
    if (theApp().FlagInfoDrawer) {
        if (auto* d = info::InfosWindowDrawer::existing()) d->DisplayInfos(item);
    } else if (auto* f = info::InfosWindowFloat::existing()) {
        f->DisplayInfos(item);
    }
}

void MainWindow::InfosClearDisplay() {
    if (!InfosWindowIsOpen) return;
    if (theApp().FlagInfoDrawer) {
        if (auto* d = info::InfosWindowDrawer::existing()) d->ClearDisplay();
    } else if (auto* f = info::InfosWindowFloat::existing()) {
        f->ClearDisplay();
    }
}

void MainWindow::InfosClose() {
    if (!InfosWindowIsOpen) return;
    if (theApp().FlagInfoDrawer) {
        if (auto* d = info::InfosWindowDrawer::existing()) d->Close();
    } else if (auto* f = info::InfosWindowFloat::existing()) {
        f->Close();
    }
    // The flag drops even when no panel of the current kind was found, so the next toggle opens
    // one.
    InfosWindowIsOpen = false;
}

void MainWindow::InfosSelectionChanged() { InfosDisplay(MyFolderItem); }

// After a collapse, the current item stays shown only while a node is still selected.
void MainWindow::InfosNodeCollapsed(bool nodeSelected) {
    if (nodeSelected) InfosDisplay(MyFolderItem);
    else InfosClearDisplay();
}

// For example, a selection without whole rows gives -1, and one or more selected rows give 0,
// never a row number.
int MainWindow::InfosSelectedIndex() const {
    auto* sel = MyTreeList ? MyTreeList->selectionModel() : nullptr;
    if (!sel || !sel->hasSelection()) return -1;
    return sel->selectedRows().isEmpty() ? -1 : 0;
}

std::shared_ptr<const platform::VolumeList> MainWindow::InfosVolumes() const { return volumes(); }

void MainWindow::InfosRefreshCurrentNode() {
    // The node last expanded lists its folder again, so a new name or an
    // item made hidden shows; a node no longer in the tree is left alone.
    RefreshCurrentNode();
}
