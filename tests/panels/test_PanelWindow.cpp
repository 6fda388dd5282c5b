// A companion panel's floating window beside its main window: where it
// stands when there is no room beside it.
#include "panels/PanelWindow.h"

#include "panels/PanelContent.h"
#include "panels/PanelHost.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace {

using platform::WindowPlacement;

// A content of the size a panel has, showing nothing.
class SizedContent : public panels::PanelContent {
public:
    SizedContent(WindowPlacement::Side side, QSize size)
        : PanelContent({QStringLiteral("Sized"), QStringLiteral("Sized"), side}, nullptr) {
        setFixedSize(size);
    }
    void showItem(const platform::HeldItem&) override {}
    void clear() override {}
};

// The main window as wide as the screen leaves no room beside it: the panel
// stood level with its top, over its menu bar, so the menus could not be
// reached while it was open.
TEST(PanelWindow, WithNoRoomBesideTheMainWindowItHidesNoneOfItsMenus) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        WindowPlacement::Side side;
        QSize content;
    } cases[] = {
        {"the information panel, on the left", WindowPlacement::Side::Left, {319, 495}},
        {"the hexadecimal view, on the right", WindowPlacement::Side::Right, {492, 336}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        QMenuBar* bar = main.menuBar();
        bar->addMenu(QStringLiteral("File"));
        bar->addMenu(QStringLiteral("Edit"));
        main.setCentralWidget(new QWidget);
        main.setGeometry(area.x(), area.y(), area.width(), area.height() * 3 / 4);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(bar->isVisible());
        panels::PanelHost host;
        host.window = &main;
        QPointer<panels::PanelWindow> panel = new panels::PanelWindow(host, new SizedContent(c.side, c.content));
        panel->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        QApplication::processEvents();
        const QRect menus(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const QRect title(main.frameGeometry().topLeft(),
                          QPoint(main.frameGeometry().right(), main.geometry().top() - 1));
        EXPECT_FALSE(panel->frameGeometry().intersects(menus));
        EXPECT_FALSE(title.isValid() && panel->frameGeometry().intersects(title));
        EXPECT_TRUE(area.contains(panel->frameGeometry()));
        panel->closePanel();
        delete panel;
    }
}

}  // namespace
