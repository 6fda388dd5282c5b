#include "app/TheToolBar.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(TheToolBar, EightItemsInOrderAllEnabledWithEmptyHelp) {
    TheToolBar bar;
    const QStringList names = {"ToolOpen", "ToolInfos", "ToolHexa", "ToolSearch",
                               "ToolDel", "ToolUpdate", "ToolSpace", "ToolPrefs"};
    const QStringList captions = {"Folder", "Infos", "Hexa", "Find", "Delete", "Update", "Untitled", "Preferences"};
    ASSERT_EQ(bar.actions().size(), 8);
    for (int i = 0; i < 8; ++i) {
        QAction* a = bar.actions()[i];
        EXPECT_EQ(a, bar.items()[i]);
        EXPECT_EQ(a->objectName(), names[i]);
        EXPECT_EQ(a->text(), captions[i]);
        EXPECT_TRUE(a->isEnabled()) << names[i].toStdString();
        EXPECT_TRUE(a->toolTip().isEmpty() || a->toolTip() == a->text().remove('&'));
    }
    EXPECT_TRUE(bar.ToolSpace->icon().isNull());
    for (QAction* a : {bar.ToolOpen, bar.ToolInfos, bar.ToolHexa, bar.ToolSearch, bar.ToolDel, bar.ToolUpdate,
                       bar.ToolPrefs})
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
}

TEST(TheToolBar, ClicksAndDropDownEntriesArriveSeparately) {
    TheToolBar bar;
    auto* menu = new QMenu(&bar);
    QAction* volumes = menu->addAction("Volumes");
    menu->addAction("Folder…");
    bar.setDropDownMenu(menu);
    QSignalSpy clicks(&bar, &TheToolBar::Action);
    QSignalSpy drops(&bar, &TheToolBar::DropDownMenuAction);

    bar.ToolInfos->trigger();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].value<QAction*>(), bar.ToolInfos);

    volumes->trigger();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0][0].value<QAction*>(), bar.ToolOpen);
    EXPECT_EQ(drops[0][1].value<QAction*>(), volumes);
    EXPECT_EQ(clicks.size(), 1) << "a drop-down entry is not a click";
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(bar.ToolOpen));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
}

} // namespace
