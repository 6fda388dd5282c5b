// What a real window manager makes of each window but the main one: run
// under Xvfb with openbox and with metacity (one test each). The window
// manager publishes the functions it allows on a window in
// _NET_WM_ALLOWED_ACTIONS, the same set its frame draws buttons for: a
// floating panel, a sheet or a message goes with the main window, so it must
// get no minimise (it would iconify the whole program) and no zoom (it does
// nothing), and keep what it must: a title bar, moving, a close box where
// closing acts, transience for the main window, and the keyboard focus for
// a modal one.
#include "app/App.h"
#include "app/PrefsWindow.h"
#include "hexview/HexaContent.h"
#include "info/InfosContent.h"
#include "info/MoreWindow.h"
#include "panels/PanelHost.h"
#include "panels/PanelWindow.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/ItemChooserDialog.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/SaveFileDialog.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"
#include "support/Fakes.h"
#include "support/XSession.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

xcb_connection_t* connection() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::string atomName(xcb_atom_t a) {
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), a), nullptr);
    std::string name = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
    free(r);
    return name;
}

std::vector<uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(connection(), xcb_get_property(connection(), 0, w, atom(name), type, 0, 1024), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
}

// Lets the events run until `done` or 10 s have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

enum class Focus { Takes, Leaves };

struct Managed {
    std::set<std::string> actions;
    bool transientForMain = false;
    bool active = false;
    bool mainIconifiedByMinimise = false;
};

// ICCCM's IconicState, in WM_STATE and in a WM_CHANGE_STATE request.
constexpr uint32_t kIconicState = 3;

bool iconic(xcb_window_t w) {
    const auto state = property(w, "WM_STATE", atom("WM_STATE"));
    return !state.empty() && state[0] == kIconicState;
}

// Asks the window manager to minimise `w`, as its minimise control, its
// window menu or a key does, and lets it act.
void requestMinimise(xcb_window_t w) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom("WM_CHANGE_STATE");
    event.data.data32[0] = kIconicState;
    xcb_send_event(connection(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 500; });
}

// The window as the window manager manages it, once it has framed it and,
// when it is to take the focus, given it.
Managed managed(QWidget& w, QWidget& main, Focus focus) {
    const auto id = xcb_window_t(w.winId());
    const bool framed = waitFor([&] {
        return !property(id, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM).empty() &&
               !property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty();
    });
    EXPECT_TRUE(framed) << "the window manager never framed it";
    const auto activeWindow = [&] {
        const auto active = property(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return active.size() == 1 && active[0] == id;
    };
    if (focus == Focus::Takes) {
        waitFor(activeWindow);
    } else {
        // Whatever the window manager does on mapping is done by then.
        QElapsedTimer settle;
        settle.start();
        waitFor([&] { return settle.elapsed() > 500; });
    }
    Managed m;
    for (uint32_t a : property(id, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)) m.actions.insert(atomName(a));
    const auto transientFor = property(id, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    m.transientForMain = transientFor.size() == 1 && transientFor[0] == xcb_window_t(main.winId());
    m.active = activeWindow();
    // Last: where the window manager takes it, it hides the window.
    requestMinimise(id);
    m.mainIconifiedByMinimise = iconic(xcb_window_t(main.winId()));
    return m;
}

void expectOnlyWhatActs(const char* what, const Managed& m, bool closable, Focus focus) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(m.actions.count("_NET_WM_ACTION_MINIMIZE")) << "a minimise would hide the whole program";
    EXPECT_FALSE(m.actions.count("_NET_WM_ACTION_MAXIMIZE_HORZ")) << "a zoom does nothing";
    EXPECT_FALSE(m.actions.count("_NET_WM_ACTION_MAXIMIZE_VERT")) << "a zoom does nothing";
    EXPECT_TRUE(m.actions.count("_NET_WM_ACTION_MOVE")) << "the user can no longer move it";
    if (closable) {
        EXPECT_TRUE(m.actions.count("_NET_WM_ACTION_CLOSE")) << "its close box is gone";
    }
    EXPECT_TRUE(m.transientForMain) << "no longer goes with the main window";
    EXPECT_FALSE(m.mainIconifiedByMinimise) << "a minimise of it hid the whole program";
    EXPECT_EQ(m.active, focus == Focus::Takes) << "keyboard focus";
}

// Looks at the message within its modal loop, then closes it; `over` is
// the window it must go with.
Managed managedWhileModal(QWidget& over, const std::function<void()>& show) {
    Managed m;
    bool seen = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == &over || !box->isVisible() || seen) return;
        seen = true;
        watch.stop();
        m = managed(*box, over, Focus::Takes);
        box->close();
    });
    watch.start();
    show();
    EXPECT_TRUE(seen) << "no message showed";
    return m;
}

TEST(WindowManagerFrames, EachWindowGetsOnlyTheControlsItActsOn) {
    TestDesktop desktop;
    app::App app;
    QMainWindow main;
    main.setWindowTitle("Vantorel");
    main.setGeometry(300, 200, 400, 300);
    // A window manager still starting frames a window without focusing it
    // (openbox): the main window is shown again until it has the focus.
    bool active = false;
    for (int attempt = 0; attempt < 5 && !active; ++attempt) {
        main.hide();
        main.show();
        QElapsedTimer clock;
        clock.start();
        active = waitFor([&] { return main.isActiveWindow() || clock.elapsed() > 2000; }) && main.isActiveWindow();
    }
    ASSERT_TRUE(active) << "the main window never took the focus";
    panels::PanelHost host;
    host.window = &main;

    {
        panels::PanelWindow w(host, new info::InfosContent(host, true));
        w.show();
        expectOnlyWhatActs("Infos floating panel", managed(w, main, Focus::Leaves), true, Focus::Leaves);
    }
    {
        panels::PanelWindow w(host, new hexview::HexaContent());
        w.show();
        expectOnlyWhatActs("Hexa floating panel", managed(w, main, Focus::Leaves), true, Focus::Leaves);
    }
    {
        app::PrefsWindow w(&main);
        w.show();
        expectOnlyWhatActs("Preferences sheet", managed(w, main, Focus::Takes), false, Focus::Takes);
    }
    {
        search::SpotlightWindow* w = search::SpotlightWindow::instance(&main);
        w->show();
        expectOnlyWhatActs("Find sheet", managed(*w, main, Focus::Takes), false, Focus::Takes);
        w->hide();
    }
    {
        search::WaitWindow* w = search::WaitWindow::instance(&main);
        w->show();
        expectOnlyWhatActs("wait window", managed(*w, main, Focus::Takes), true, Focus::Takes);
        w->hide();
    }
    {
        info::MoreWindow w(host, nullptr, &main);
        w.show();
        expectOnlyWhatActs("more informations window", managed(w, main, Focus::Takes), false, Focus::Takes);
    }
    {
        update::UpdateWindow w("v2.0.0", "3 January 2012", &main);
        w.show();
        expectOnlyWhatActs("update window", managed(w, main, Focus::Takes), true, Focus::Takes);
    }
    {
        platform::ItemChooserDialog w(&main, platform::ItemChooserDialog::Kind::Folder, "Select a root folder",
                                      "Choose", platform::HeldFolder::open("/"));
        w.setWindowModality(Qt::WindowModal);
        w.show();
        expectOnlyWhatActs("folder chooser", managed(w, main, Focus::Takes), true, Focus::Takes);
    }
    platform::setAlerts(nullptr);  // the desktop's own message box, not the recording one
    expectOnlyWhatActs("message box",
                       managedWhileModal(main, [&] { platform::alerts().msgBox("Connection failed !", &main); }), true,
                       Focus::Takes);
    expectOnlyWhatActs(
        "confirmation message",
        managedWhileModal(
            main,
            [&] { platform::MessageDialog::confirmWithin(&main, "Delete", "Delete it?", "It cannot be undone."); }),
        true, Focus::Takes);
    platform::setDialogs(nullptr);  // the desktop's own dialogs
    expectOnlyWhatActs(
        "colour picker",
        managedWhileModal(main, [&] { platform::dialogs().selectColor(&main, 0x336699, "Choose the colour"); }), true,
        Focus::Takes);
    {
        QTemporaryDir folder;
        QFile taken(folder.filePath("dump.txt"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.close();
        platform::SaveFileDialog w(&main, "Save the dump as:", "Save", "text/plain", "dump.txt",
                                   platform::HeldFolder::open(folder.path().toStdString()));
        w.setWindowModality(Qt::WindowModal);
        w.show();
        expectOnlyWhatActs("save dialog", managed(w, main, Focus::Takes), true, Focus::Takes);
        QPushButton* save = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "Save") save = b;
        ASSERT_NE(save, nullptr);
        expectOnlyWhatActs("message asking to replace a file", managedWhileModal(w, [&] { save->click(); }), true,
                           Focus::Takes);
    }
}

}  // namespace

// Runs on its own X display: `--window-manager=<program>` names the window
// manager to start there.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string windowManager = "openbox";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--window-manager=", 0) == 0) windowManager = a.substr(strlen("--window-manager="));
    }
    XSession session(windowManager);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication qtApp(argc, argv);
    if (!waitFor([&] { return !property(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); })) {
        fprintf(stderr, "%s did not start on %s\n", windowManager.c_str(), session.display().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
