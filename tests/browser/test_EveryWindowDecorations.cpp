// Every window of the program besides the main one, built as the program
// builds it: a title other than "Untitled", no minimise control, a zoom only
// on a chooser the user resizes, a close box only where closing acts, the
// customised set of controls so the window manager is told exactly these,
// and the window type its flags say (a dialog, a utility window), never
// another one stated over it. A new window built with Qt's default flags
// fails here.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/PaswdWindow.h"
#include "app/PrefsWindow.h"
#include "hexview/HexaContent.h"
#include "info/InfosContent.h"
#include "info/MoreWindow.h"
#include "panels/PanelHost.h"
#include "panels/PanelWindow.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/ItemChooserDialog.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/SaveFileDialog.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"
#include "support/Fakes.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

struct Seen {
    Qt::WindowFlags flags;
    QString title;
    bool typeStated = false;
};

void expectOnlyWhatActs(const char* what, const Seen& s, Qt::WindowType type, bool titled, bool closable,
                        bool zoom = false) {
    SCOPED_TRACE(what);
    EXPECT_EQ(s.flags & Qt::WindowType_Mask, type);
    EXPECT_FALSE(s.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(bool(s.flags & Qt::WindowMaximizeButtonHint), zoom);
    EXPECT_EQ(bool(s.flags & Qt::WindowCloseButtonHint), closable);
    EXPECT_EQ(bool(s.flags & Qt::FramelessWindowHint), !titled);
    if (titled) {
        EXPECT_TRUE(s.flags & Qt::CustomizeWindowHint);
    }
    // Another type stated over the flags' one (a torn-off menu's) makes
    // some window managers leave a modal window out of the window cycling
    // and give the keyboard to the main window it blocks; test_WindowManagerFrames
    // shows it.
    EXPECT_FALSE(s.typeStated) << "a window type other than its flags'";
    EXPECT_FALSE(s.title.isEmpty());
    EXPECT_NE(s.title, "Untitled");
}

Seen seen(const QWidget& w) {
    bool typeStated = false;
    for (const Qt::WidgetAttribute type :
         {Qt::WA_X11NetWmWindowTypeDesktop, Qt::WA_X11NetWmWindowTypeDock, Qt::WA_X11NetWmWindowTypeToolBar,
          Qt::WA_X11NetWmWindowTypeMenu, Qt::WA_X11NetWmWindowTypeUtility, Qt::WA_X11NetWmWindowTypeSplash,
          Qt::WA_X11NetWmWindowTypeDialog, Qt::WA_X11NetWmWindowTypeDropDownMenu, Qt::WA_X11NetWmWindowTypePopupMenu,
          Qt::WA_X11NetWmWindowTypeToolTip, Qt::WA_X11NetWmWindowTypeNotification, Qt::WA_X11NetWmWindowTypeCombo,
          Qt::WA_X11NetWmWindowTypeDND})
        typeStated = typeStated || w.testAttribute(type);
    return {w.windowFlags(), w.windowTitle(), typeStated};
}

// A message exists only while it runs its own loop: it is looked at and
// closed from within.
Seen seenWhileModal(const std::function<void()>& show) {
    Seen s;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        watch.stop();
        s = seen(*box);
        box->close();
    });
    watch.start();
    show();
    return s;
}

TEST(EveryWindowDecorations, EachWindowOffersOnlyTheControlsItActsOn) {
    TestDesktop desktop;
    app::App app;
    QMainWindow main;
    main.setWindowTitle("Vantorel");
    panels::PanelHost host;
    host.window = &main;

    {
        panels::PanelWindow w(host, new info::InfosContent(host, true));
        expectOnlyWhatActs("Infos floating panel", seen(w), Qt::Tool, true, true);
    }
    {
        panels::PanelWindow w(host, new hexview::HexaContent());
        expectOnlyWhatActs("Hexa floating panel", seen(w), Qt::Tool, true, true);
    }
    {
        app::PrefsWindow w(&main, app.settings());
        expectOnlyWhatActs("Preferences sheet", seen(w), Qt::Dialog, true, false);
    }
    // The program's single windows, owned where the program owns them.
    expectOnlyWhatActs("Find sheet", seen(*search::SpotlightWindow::instance(&main)), Qt::Dialog, true, false);
    expectOnlyWhatActs("password window", seen(*app::PaswdWindow::instance()), Qt::Dialog, true, false);
    app::PaswdWindow::destroy();
    {
        info::MoreWindow w(host, nullptr, &main);
        expectOnlyWhatActs("more informations window", seen(w), Qt::Dialog, true, false);
    }
    expectOnlyWhatActs("wait window", seen(*search::WaitWindow::instance(&main)), Qt::Dialog, true, true);
    {
        update::UpdateWindow w("v2.0.0", "3 January 2012", &main);
        expectOnlyWhatActs("update window", seen(w), Qt::Dialog, true, true);
    }
    expectOnlyWhatActs("About box", seen(*app::AboutWindow::instance()), Qt::Dialog, false, false);
    {
        platform::SaveFileDialog w(&main, "Save the dump as:", "Save", "text/plain", "dump.txt",
                                   platform::HeldFolder::open("/"));
        expectOnlyWhatActs("save dialog", seen(w), Qt::Dialog, true, true, true);
    }
    {
        platform::ItemChooserDialog w(&main, platform::ItemChooserDialog::Kind::Folder, "Select a root folder",
                                      "Choose", platform::HeldFolder::open("/"));
        expectOnlyWhatActs("folder chooser", seen(w), Qt::Dialog, true, true, true);
    }
    main.show();
    platform::setAlerts(nullptr);  // the desktop's own message box, not the recording one
    expectOnlyWhatActs("message box", seenWhileModal([&] { platform::alerts().msgBox("Connection failed !", &main); }),
                       Qt::Dialog, true, true);
    expectOnlyWhatActs("confirmation message", seenWhileModal([&] {
                           platform::MessageDialog::confirmWithin(&main, "Delete", "Delete it?",
                                                                  "It cannot be undone.");
                       }),
                       Qt::Dialog, true, true);
}

}  // namespace
