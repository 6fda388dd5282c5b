// The main window's side of the information panel: the show and hide
// command, the presentation by setting, and the flag the panel's close resets.
#include "MainWindowTest.h"
#include "SetFlags.h"
#include "app/App.h"
#include "app/MyMenu.h"
#include "app/TheToolBar.h"
#include "browser/MainWindow.h"
#include "info/InfosContent.h"
#include "info/InfosPresentation.h"
#include "info/InfosWindowDrawer.h"
#include "info/InfosWindowFloat.h"
#include "platform/system/VolumeList.h"
#include "support/Fakes.h"
#include "support/ShownPanel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>

using app::OptionInfos;
using browser::MainWindow;

namespace {

class BrowserInfos : public MainWindowTest {};

template <class P>
P* shown(const MainWindow* w) {
    return shownPanel<P>(w, &MainWindow::infosPanel);
}

TEST_F(BrowserInfos, MenuItemShowsTheDrawerAndHidesIt) {
    MainWindow* w = open();
    const int width = w->width();
    // The item is enabled as after a click on a single node.
    setFlags(w, {.infos = true});
    w->Event_EnableMenuItems();
    OptionInfos()->trigger();
    EXPECT_TRUE(w->InfosWindowIsOpen());
    EXPECT_EQ(OptionInfos()->text(), "Hide informations…");
    auto* drawer = shown<info::InfosWindowDrawer>(w);
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(w->dockWidgetArea(drawer), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(drawer->content()->FileNameEdit->text().isEmpty());
    EXPECT_EQ(w->width(), width + info::InfosContent::kWidth);

    OptionInfos()->trigger();
    EXPECT_FALSE(w->InfosWindowIsOpen());
    EXPECT_EQ(OptionInfos()->text(), "Show informations…");
    EXPECT_EQ(shown<info::InfosWindowDrawer>(w), nullptr);
    EXPECT_EQ(w->width(), width);
}

TEST_F(BrowserInfos, ToolbarShowsTheFloatingPanelWhoseCloseBoxResetsTheFlag) {
    app.FlagInfoDrawer = false;
    MainWindow* w = open();
    w->MyToolBar->ToolInfos->trigger();
    ASSERT_TRUE(w->InfosWindowIsOpen());
    auto* floating = shown<info::InfosWindowFloat>(w);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(shown<info::InfosWindowDrawer>(w), nullptr);
    floating->close();
    EXPECT_FALSE(w->InfosWindowIsOpen());
    EXPECT_EQ(OptionInfos()->text(), "Show informations…");

    // Shown again: a new panel.
    w->MyToolBar->ToolInfos->trigger();
    EXPECT_NE(shown<info::InfosWindowFloat>(w), nullptr);
    EXPECT_TRUE(w->InfosWindowIsOpen());
}

TEST_F(BrowserInfos, NewRootsEmptyTheOpenPanel) {
    MainWindow* w = open();
    w->MyFolderItem = platform::FolderItem("/");
    w->infosSwitch().open();
    auto* drawer = shown<info::InfosWindowDrawer>(w);
    ASSERT_NE(drawer, nullptr);
    drawer->DisplayInfos(platform::HeldItem(*w->MyFolderItem));
    EXPECT_EQ(drawer->content()->FileNameEdit->text(), "/");
    w->ReadVolumes();
    EXPECT_TRUE(drawer->content()->FileNameEdit->text().isEmpty());
}

TEST_F(BrowserInfos, SelectionAndCollapseReachOnlyTheOpenPanel) {
    MainWindow* w = open();
    w->MyFolderItem = platform::FolderItem("/");
    w->MyTreeList_SelectionChanged();  // closed: nothing is created
    EXPECT_EQ(shown<info::InfosWindowDrawer>(w), nullptr);
    w->infosSwitch().open();
    w->MyTreeList_SelectionChanged();
    auto* panel = shown<info::InfosWindowDrawer>(w)->content();
    EXPECT_EQ(panel->FileNameEdit->text(), "/");
    // What a collapse asks: emptied with no row selected, else the item again.
    w->infosSwitch().clear();
    EXPECT_TRUE(panel->FileNameEdit->text().isEmpty());
    w->infosSwitch().showItem(platform::HeldItem(*w->MyFolderItem));
    EXPECT_EQ(panel->FileNameEdit->text(), "/");
    w->infosSwitch().close();
    w->infosSwitch().showItem(platform::HeldItem(*w->MyFolderItem));  // closed: nothing is created
    EXPECT_EQ(shown<info::InfosWindowDrawer>(w), nullptr);
}

}  // namespace
