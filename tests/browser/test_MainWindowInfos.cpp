// The main window's side of the information panel: the show and hide
// command, the presentation by setting, and the flag the panel's close resets.
#include "MainWindowTest.h"
#include "SetFlags.h"
#include "app/App.h"
#include "app/MyMenu.h"
#include "app/TheToolBar.h"
#include "browser/MainWindow.h"
#include "info/InfosContent.h"
#include "panels/PanelDrawer.h"
#include "panels/PanelWindow.h"
#include "platform/identity/VolumeList.h"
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
    return shownPanel<P, info::InfosContent>(w, &MainWindow::infosPanel);
}

TEST_F(BrowserInfos, MenuItemShowsTheDrawerAndHidesIt) {
    MainWindow* w = open();
    const int width = w->width();
    // The item is enabled as after a click on a single node.
    setFlags(w, {.infos = true});
    w->Event_EnableMenuItems();
    OptionInfos()->trigger();
    EXPECT_TRUE(w->infosSwitch().isOpen());
    EXPECT_EQ(OptionInfos()->text(), "Hide informations…");
    auto* drawer = shown<panels::PanelDrawer>(w);
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(w->dockWidgetArea(drawer), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(drawer->content<info::InfosContent>()->FileNameEdit->text().isEmpty());
    EXPECT_EQ(w->width(), width + info::InfosContent::kWidth);

    OptionInfos()->trigger();
    EXPECT_FALSE(w->infosSwitch().isOpen());
    EXPECT_EQ(OptionInfos()->text(), "Show informations…");
    EXPECT_EQ(shown<panels::PanelDrawer>(w), nullptr);
    EXPECT_EQ(w->width(), width);
}

TEST_F(BrowserInfos, ToolbarShowsTheFloatingPanelWhoseCloseBoxResetsTheFlag) {
    app.FlagInfoDrawer = false;
    MainWindow* w = open();
    // The button is enabled as after a click on a single node.
    EXPECT_FALSE(w->MyToolBar->ToolInfos->isEnabled()) << "no row is highlighted yet";
    w->MyToolBar->ToolInfos->setEnabled(true);
    w->MyToolBar->ToolInfos->trigger();
    ASSERT_TRUE(w->infosSwitch().isOpen());
    auto* floating = shown<panels::PanelWindow>(w);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(shown<panels::PanelDrawer>(w), nullptr);
    floating->close();
    EXPECT_FALSE(w->infosSwitch().isOpen());
    EXPECT_EQ(OptionInfos()->text(), "Show informations…");

    // Shown again: a new panel.
    w->MyToolBar->ToolInfos->trigger();
    EXPECT_NE(shown<panels::PanelWindow>(w), nullptr);
    EXPECT_TRUE(w->infosSwitch().isOpen());
}

TEST_F(BrowserInfos, NewRootsEmptyTheOpenPanel) {
    MainWindow* w = open();
    pressFirstRoot(w);
    w->infosSwitch().open();
    auto* drawer = shown<panels::PanelDrawer>(w);
    ASSERT_NE(drawer, nullptr);
    drawer->showItem(platform::HeldItem::byPath(*w->MyFolderItem));
    EXPECT_EQ(drawer->content<info::InfosContent>()->FileNameEdit->text(), "/");
    w->ReadVolumes();
    EXPECT_TRUE(drawer->content<info::InfosContent>()->FileNameEdit->text().isEmpty());
}

TEST_F(BrowserInfos, SelectionAndCollapseReachOnlyTheOpenPanel) {
    MainWindow* w = open();
    pressFirstRoot(w);
    w->MyTreeList_SelectionChanged();  // closed: nothing is created
    EXPECT_EQ(shown<panels::PanelDrawer>(w), nullptr);
    w->infosSwitch().open();
    w->MyTreeList_SelectionChanged();
    auto* panel = shown<panels::PanelDrawer>(w)->content<info::InfosContent>();
    EXPECT_EQ(panel->FileNameEdit->text(), "/");
    // What a collapse asks: emptied with no row selected, else the item again.
    w->infosSwitch().clear();
    EXPECT_TRUE(panel->FileNameEdit->text().isEmpty());
    w->infosSwitch().showItem(platform::HeldItem::byPath(*w->MyFolderItem));
    EXPECT_EQ(panel->FileNameEdit->text(), "/");
    w->infosSwitch().close();
    w->infosSwitch().showItem(platform::HeldItem::byPath(*w->MyFolderItem));  // closed: nothing is created
    EXPECT_EQ(shown<panels::PanelDrawer>(w), nullptr);
}

}  // namespace
