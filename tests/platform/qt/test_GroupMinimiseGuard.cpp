// The guard over real windows: a minimise of the main window stands, one
// of a window shown without the main window is undone.
#include "platform/qt/GroupMinimiseGuard.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>

namespace {

// Lets the guard's queued work run, as the event loop does after the
// window manager's notice.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void minimise(QWidget& w) { w.setWindowState(w.windowState() | Qt::WindowMinimized); }

TEST(GroupMinimiseGuard, TheMainWindowStaysMinimisedAsTheDesktopAsked) {
    platform::GroupMinimiseGuard guard;
    struct Case {
        const char* what;
        bool withPanel;
    };
    const Case cases[] = {{"alone", false}, {"with a floating panel", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        main.show();
        QWidget panel(&main, Qt::Tool);
        if (c.withPanel) panel.show();
        minimise(main);
        settle();
        EXPECT_TRUE(main.isMinimized()) << "its minimise was undone";
    }
}

TEST(GroupMinimiseGuard, AWindowShownWithoutTheMainWindowComesBack) {
    platform::GroupMinimiseGuard guard;
    QDialog password;
    password.show();
    minimise(password);
    settle();
    EXPECT_FALSE(password.isMinimized()) << "nothing would bring it back";
}

}  // namespace
