/*
 * Tests the toolbar's eight actions, the two signals it sends, and how the Folder button looks
 * once its drop-down menu has closed. The last test is parameterised: each Ending closes the open
 * menu a different way. Afterwards, with the pointer away, the button's image must match the one
 * grabbed before the menu opened.
 */
#include "app/TheToolBar.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using app::TheToolBar;

namespace {

TEST(TheToolBar, EightItemsInOrderAllEnabledWithEmptyHelp) {
    TheToolBar bar;
    const QStringList names = {"ToolOpen", "ToolInfos",  "ToolHexa",  "ToolSearch",
                               "ToolDel",  "ToolUpdate", "ToolSpace", "ToolPrefs"};
    const QStringList captions = {"Folder", "Infos", "Hexa", "Find", "Delete", "Update", "Untitled", "Preferences"};
    ASSERT_EQ(bar.actions().size(), 8);
    for (int i = 0; i < 8; ++i) {
        QAction* a = bar.actions()[i];
        EXPECT_EQ(a, bar.items()[i]);
        EXPECT_EQ(a->objectName(), names[i]);
        EXPECT_EQ(a->text(), captions[i]);
        EXPECT_TRUE(a->isEnabled()) << names[i].toStdString();
        // A tooltip is either empty or the caption with its '&' removed.
        EXPECT_TRUE(a->toolTip().isEmpty() || a->toolTip() == a->text().remove('&'));
    }
    // The spacer is the one action without an icon.
    EXPECT_TRUE(bar.ToolSpace->icon().isNull());
    for (QAction* a :
         {bar.ToolOpen, bar.ToolInfos, bar.ToolHexa, bar.ToolSearch, bar.ToolDel, bar.ToolUpdate, bar.ToolPrefs})
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
}

// A plain trigger arrives as Action(action). A menu entry arrives only as
// dropDownMenuAction(ToolOpen, entry), never as a click.
TEST(TheToolBar, ClicksAndDropDownEntriesArriveSeparately) {
    TheToolBar bar;
    auto* menu = new QMenu(&bar);
    QAction* volumes = menu->addAction("Volumes");
    menu->addAction("Folder…");
    bar.setDropDownMenu(menu);
    QSignalSpy clicks(&bar, &TheToolBar::Action);
    QSignalSpy drops(&bar, &TheToolBar::dropDownMenuAction);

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
    // InstantPopup opens the menu on the press itself.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
}

// The Folder button as a person leaves it after using its drop-down: the
// pointer went down onto the menu, or away from it, and the menu closed.
// The pointer itself moved, as the window system moves it.
void pointTo(QWidget* widget, QPoint at) {
    // Moves the real cursor, then runs pending events so enter and leave reach the widgets.
    QCursor::setPos(widget->mapToGlobal(at));
    QApplication::processEvents();
}

struct Ending {
    const char* name;
    void (*close)(QMenu*);
};

// 200 pixels past the menu's bottom-right corner, in menu coordinates, so off the menu.
QPoint outside(QMenu* menu) { return QPoint(menu->width() + 200, menu->height() + 200); }

const Ending kEndings[] = {
    {"AnEntryChosenWithTheMouse",
     [](QMenu* menu) {
         const QPoint entry = menu->actionGeometry(menu->actions().at(0)).center();
         pointTo(menu, entry);
         QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, entry);
     }},
    {"EscapeWithThePointerMovedAway",
     [](QMenu* menu) {
         pointTo(menu, outside(menu));
         QTest::keyClick(menu, Qt::Key_Escape);
     }},
    {"APressOutsideIt",
     [](QMenu* menu) {
         pointTo(menu, outside(menu));
         QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, outside(menu));
     }},
};

// gtest prints a parameter through PrintTo, so failures name the Ending.
void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class TheToolBarMenuEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TheToolBarMenuEnding, TheFolderButtonLooksAsBeforeOnceItsMenuHasClosedAndThePointerLeft) {
    const Ending& ending = GetParam();
    QMainWindow window;
    auto* bar = new TheToolBar(&window);
    window.addToolBar(bar);
    window.setCentralWidget(new QWidget);
    auto* menu = new QMenu(bar);
    menu->addAction("Volumes");
    menu->addAction("Folder…");
    bar->setDropDownMenu(menu);
    window.resize(500, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->ToolOpen));
    ASSERT_TRUE(button);
    pointTo(button, button->rect().center());
    // Pointing at the button and then away makes "fresh" the look of a button the pointer has
    // left, the state the test ends in.
    pointTo(window.centralWidget(), window.centralWidget()->rect().center());
    ASSERT_FALSE(button->underMouse());
    const QImage fresh = button->grab().toImage();

    pointTo(button, button->rect().center());
    ASSERT_TRUE(button->underMouse());
    // If hovering changed nothing, the last comparison could not tell a stuck raised frame from a
    // clean one.
    ASSERT_NE(button->grab().toImage(), fresh) << "no raised frame under the pointer: nothing to compare";
    bool closed = false;
    // The press opens the menu in its own event loop, so the ending is set beforehand on a timer
    // that fires while the menu shows.
    QTimer::singleShot(200, [&] {
        if (QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ending.close(shown);
            // On X the menu holds the pointer while it shows, and the
            // button hears of no crossing meanwhile: it is still marked
            // as under the pointer when the menu goes. The offscreen
            // platform tells it; this puts it back as X leaves it.
            button->setAttribute(Qt::WA_UnderMouse, true);
            closed = true;
        }
    });
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    // Waits up to five seconds for the timer to have run and the menu to be hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !menu->isVisible(); }, 5000));
    // A short wait lets the repaint after the menu closes land before the grab.
    QTest::qWait(20);
    EXPECT_FALSE(button->isDown());
    // Both images are converted to one format, so a difference in pixel format alone cannot fail
    // the check.
    EXPECT_EQ(button->grab().toImage().convertToFormat(QImage::Format_ARGB32),
              fresh.convertToFormat(QImage::Format_ARGB32))
        << "the button keeps a raised frame";
}

// Each instance is named after its Ending.
INSTANTIATE_TEST_SUITE_P(Endings, TheToolBarMenuEnding, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
