// What a real window manager makes of each window but the main one: run
// under Xvfb with each of openbox, metacity, mutter, kwin_x11 and xfwm4 (one
// test program each, skipped where that window manager is not installed).
// The window manager publishes what it does with a window in properties:
// its type, the functions it allows (_NET_WM_ALLOWED_ACTIONS, the set its
// frame draws buttons for), its frame and the active window. A floating
// panel, a sheet or a message goes with the main window: it is what the
// desktop expects (a dialog, a utility window), transient for the main
// window, with a title bar, moving and a close box where closing acts, and
// no zoom where it cannot be resized. Whatever minimise the window manager
// offers hides nothing for good. A modal window keeps the keyboard a user
// reaches by the window cycling (Alt+Tab) and by a click on the main window,
// and closes on Escape; keys are typed and clicks made on the display by
// xdotool, as a user makes them.
#include "app/App.h"
#include "app/PaswdWindow.h"
#include "app/PrefsWindow.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "browser/WorkProgress.h"
#include "hexview/HexEdit.h"
#include "hexview/HexaContent.h"
#include "hexview/HexaGridView.h"
#include "info/InfosContent.h"
#include "info/MoreWindow.h"
#include "panels/PanelHost.h"
#include "panels/PanelPresentation.h"
#include "panels/PanelWindow.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/FocusMoveRepaint.h"
#include "platform/qt/GroupMinimiseGuard.h"
#include "platform/qt/ItemChooserDialog.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/ModalFocusGuard.h"
#include "platform/qt/SaveFileDialog.h"
#include "platform/qt/WindowPlacement.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"
#include "support/EventWait.h"
#include "support/Fakes.h"
#include "support/ShowUntil.h"
#include "support/WindowManagerRun.h"
#include "support/XLookups.h"
#include "support/Xdotool.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using namespace testsupport;

// Why this run cannot take place here (its window manager is not
// installed, or no display of the range came free), or nothing.
std::string g_skip;

#define SKIP_WITHOUT_WINDOW_MANAGER()                \
    do {                                             \
        if (!g_skip.empty()) GTEST_SKIP() << g_skip; \
    } while (false)

// Where the keys typed now go, as the program hears it: the window Qt was
// told has the focus.
bool hasKeyboard(const QWidget& w) {
    return w.isVisible() && w.windowHandle() && QGuiApplication::focusWindow() == w.windowHandle();
}

// ICCCM's IconicState, in WM_STATE and in a WM_CHANGE_STATE request.
constexpr uint32_t kIconicState = 3;

bool iconic(xcb_window_t w) {
    const auto state = property(w, "WM_STATE", atom("WM_STATE"));
    return !state.empty() && state[0] == kIconicState;
}

// Asks the window manager for `type` on `w`, as a client message to the
// root window, where the window manager listens for such requests.
void askWindowManager(xcb_window_t w, const char* type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
}

// Asks the window manager to minimise `w`, as its minimise control, its
// window menu or a key does.
void requestMinimise(xcb_window_t w) { askWindowManager(w, "WM_CHANGE_STATE", {kIconicState}); }

// Asks the window manager to bring `w` back and give it the keyboard, as a
// taskbar or a pager does (source indication 2).
void requestActivation(xcb_window_t w) { askWindowManager(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME}); }

bool framed(const QWidget& w) {
    return !property(idOf(w), "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM).empty() &&
           !property(idOf(w), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty();
}

enum class Focus { Takes, Leaves };

struct Managed {
    std::string type;
    std::set<std::string> actions;
    bool transientForMain = false;
    bool active = false;
};

// The window as the window manager manages it, once it has framed it and,
// when it is to take the focus, given it.
Managed managed(QWidget& w, QWidget& main, Focus focus) {
    const xcb_window_t id = idOf(w);
    EXPECT_TRUE(waitFor([&] { return framed(w); })) << "the window manager never framed it";
    if (focus == Focus::Takes) {
        waitFor([&] { return hasKeyboard(w); });
    } else {
        // Whatever the window manager does on mapping is done by then.
        settle(300);
    }
    Managed m;
    const auto types = property(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    // A window manager takes the first type it knows: ours are all standard.
    if (!types.empty()) m.type = atomName(types[0]);
    for (uint32_t a : property(id, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)) m.actions.insert(atomName(a));
    const auto transientFor = property(id, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    m.transientForMain = transientFor.size() == 1 && transientFor[0] == idOf(main);
    m.active = hasKeyboard(w);
    return m;
}

// A window of fixed size has no zoom; a chooser, which the user resizes, may.
enum class Size { Fixed, Resizable };

void expectWhatTheDesktopExpects(const char* what, const Managed& m, const char* type, bool closable, Focus focus,
                                 Size size = Size::Fixed) {
    SCOPED_TRACE(what);
    EXPECT_EQ(m.type, type) << "the desktop would not treat it as the window it is";
    if (size == Size::Fixed) {
        EXPECT_FALSE(m.actions.count("_NET_WM_ACTION_MAXIMIZE_HORZ")) << "a zoom does nothing";
        EXPECT_FALSE(m.actions.count("_NET_WM_ACTION_MAXIMIZE_VERT")) << "a zoom does nothing";
    }
    EXPECT_TRUE(m.actions.count("_NET_WM_ACTION_MOVE")) << "the user can no longer move it";
    if (closable) {
        EXPECT_TRUE(m.actions.count("_NET_WM_ACTION_CLOSE")) << "its close box is gone";
    }
    EXPECT_TRUE(m.transientForMain) << "no longer goes with the main window";
    EXPECT_EQ(m.active, focus == Focus::Takes) << "keyboard focus";
}

// The frame the window manager draws around `w`, as the X server and the
// window manager tell it (the window's place on the root window and
// _NET_FRAME_EXTENTS), not as Qt last read it.
QRect frameOnScreen(const QWidget& w) {
    const xcb_window_t id = idOf(w);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), id, root(), 0, 0), nullptr);
    QRect frame;
    if (g && t) {
        auto extents = property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        extents.resize(4, 0);  // left, right, top, bottom
        frame = QRect(t->dst_x - int(extents[0]), t->dst_y - int(extents[2]), g->width + int(extents[0] + extents[1]),
                      g->height + int(extents[2] + extents[3]));
    }
    free(g);
    free(t);
    return frame;
}

// How the user minimises a window: by its own control, on its title bar,
// which the press focuses first; or by its window menu or a key, with the
// pointer anywhere, here off every window.
enum class MinimisedBy { ItsControl, MenuOrKey };

// A minimise of `w`, where the window manager allows one, hides nothing for
// good: `w` comes back by itself, or, where the group went, with the main
// window, which the desktop lists (a taskbar); a modal `w` then has the
// keyboard again. Both ways of asking are tried, as they take the rule's
// two paths. `main` is nullptr for a window shown before the main window,
// which always comes back by itself.
void expectMinimiseHidesNothingForGood(const char* what, QWidget& w, QWidget* main, bool modal) {
    SCOPED_TRACE(what);
    if (!property(idOf(w), "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM).empty()) {
        std::set<std::string> actions;
        for (uint32_t a : property(idOf(w), "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)) actions.insert(atomName(a));
        if (!actions.count("_NET_WM_ACTION_MINIMIZE")) return;  // no control, no menu item, no key
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const MinimisedBy by : {MinimisedBy::ItsControl, MinimisedBy::MenuOrKey}) {
        SCOPED_TRACE(by == MinimisedBy::ItsControl ? "by its own control" : "by the window menu or a key");
        const QRect frame = frameOnScreen(w);
        const QPoint pointer =
            by == MinimisedBy::ItsControl
                ? QPoint(frame.right() - 12, frame.top() + std::max(2, (w.geometry().top() - frame.top()) / 2))
                : screen.bottomRight() - QPoint(2, 2);
        movePointer(pointer);
        requestMinimise(idOf(w));
        const auto hidden = [&] { return iconic(idOf(w)) || (main && iconic(idOf(*main))); };
        // The window manager acts, then what undoes it.
        waitFor(hidden, 1500);
        const auto back = [&] { return !hidden() && w.isVisible() && (!modal || hasKeyboard(w)); };
        if (waitFor(back, 1500)) continue;
        if (main) requestActivation(idOf(*main));
        EXPECT_TRUE(waitFor(back, 5000)) << "minimised, it stays hidden for good"
                                         << (iconic(idOf(w)) ? " (still iconic)" : "")
                                         << (main && iconic(idOf(*main)) ? " (the main window iconic)" : "")
                                         << (w.isVisible() && !hasKeyboard(w) ? " (without the keyboard)" : "");
    }
}

// Runs `act` on the modal window `show` opens, from within its modal loop,
// then closes it if `act` left it open. `over` is the window it goes with.
void whileModal(QWidget& over, const std::function<void()>& show, const std::function<void(QWidget&)>& act) {
    bool seen = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == &over || !box->isVisible() || seen) return;
        seen = true;
        watch.stop();
        QPointer<QWidget> held(box);
        act(*box);
        if (held && held->isVisible()) held->close();
    });
    watch.start();
    show();
    EXPECT_TRUE(seen) << "no modal window showed";
}

// The main window, shown and active, large enough that a click can reach it
// beside any sheet.
void showMain(QMainWindow& main, const QRect& geometry) {
    main.setWindowTitle("Vantorel");
    main.setGeometry(geometry);
    ASSERT_TRUE(showUntil(
        main, [&] { return main.isActiveWindow(); }, 2000))
        << "the main window never took the focus";
    waitFor([&] { return framed(main); });
}

// Closes the floating panels still open and lets them go.
template <class... Held>
void closePanels(Held&... held) {
    ((held ? held->closePanel() : void()), ...);
    waitFor([&] { return (held.isNull() && ...); }, 2000);
}

// Escape, typed as the user types it, closes `box`.
void expectEscapeCloses(QWidget& box) {
    QPointer<QWidget> held(&box);
    typeKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return !held || !held->isVisible(); }, 5000)) << "Escape did not close it";
}

struct App {
    app::App app;
    // As the program has them, made once the application is.
    platform::GroupMinimiseGuard minimiseGuard;
    platform::ModalFocusGuard modalFocusGuard;
    platform::FocusMoveRepaint focusMoveRepaint;
};

// A modal window the program opens over `main`, and what it is.
struct ModalCase {
    const char* what;
    std::function<void()> show;
};

ModalCase preferencesSheet(QWidget& main, App& app) {
    return {"Preferences sheet", [&main, &app] {
                app::PrefsWindow sheet(&main, app.app.settings());
                sheet.exec();
            }};
}

ModalCase messageBox(QWidget& main) {
    return {"message box", [&main] { platform::alerts().msgBox("Connection failed !", &main); }};
}

ModalCase confirmationMessage(QWidget& main) {
    return {"confirmation message",
            [&main] { platform::MessageDialog::confirmWithin(&main, "Delete", "Delete it?", "It cannot be undone."); }};
}

TEST(WindowManagerFrames, EachWindowIsWhatTheDesktopExpectsAndNoMinimiseHidesIt) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    showMain(main, {300, 200, 400, 300});
    panels::PanelHost host;
    host.window = &main;
    const char* dialog = "_NET_WM_WINDOW_TYPE_DIALOG";
    const char* utility = "_NET_WM_WINDOW_TYPE_UTILITY";

    // Panels open through their presentation, which gives them the keyboard.
    for (const bool infos : {true, false}) {
        auto* w = infos ? new panels::PanelWindow(host, new info::InfosContent(host, true))
                        : new panels::PanelWindow(host, new hexview::HexaContent());
        QPointer<panels::PanelWindow> held(w);
        w->open();
        const char* what = infos ? "Infos floating panel" : "Hexa floating panel";
        expectWhatTheDesktopExpects(what, managed(*w, main, Focus::Takes), utility, true, Focus::Takes);
        expectMinimiseHidesNothingForGood(what, *w, &main, false);
        closePanels(held);
    }
    {
        app::PrefsWindow w(&main, app.app.settings());
        w.show();
        expectWhatTheDesktopExpects("Preferences sheet", managed(w, main, Focus::Takes), dialog, false, Focus::Takes);
        expectMinimiseHidesNothingForGood("Preferences sheet", w, &main, true);
    }
    {
        search::SpotlightWindow* w = search::SpotlightWindow::instance(&main);
        w->show();
        expectWhatTheDesktopExpects("Find sheet", managed(*w, main, Focus::Takes), dialog, false, Focus::Takes);
        expectMinimiseHidesNothingForGood("Find sheet", *w, &main, true);
        w->hide();
    }
    {
        search::WaitWindow* w = search::WaitWindow::instance(&main);
        w->show();
        expectWhatTheDesktopExpects("wait window", managed(*w, main, Focus::Takes), dialog, true, Focus::Takes);
        expectMinimiseHidesNothingForGood("wait window", *w, &main, true);
        w->hide();
    }
    {
        info::MoreWindow w(host, nullptr, &main);
        w.show();
        expectWhatTheDesktopExpects("more informations window", managed(w, main, Focus::Takes), dialog, false,
                                    Focus::Takes, Size::Resizable);
        expectMinimiseHidesNothingForGood("more informations window", w, &main, true);
    }
    {
        update::UpdateWindow w("v2.0.0", "3 January 2012", &main);
        w.show();
        expectWhatTheDesktopExpects("update window", managed(w, main, Focus::Takes), dialog, true, Focus::Takes);
        expectMinimiseHidesNothingForGood("update window", w, &main, true);
    }
    {
        platform::ItemChooserDialog w(&main, platform::ItemChooserDialog::Kind::Folder, "Select a root folder",
                                      "Choose", platform::HeldFolder::open("/"));
        w.setWindowModality(Qt::WindowModal);
        w.show();
        expectWhatTheDesktopExpects("folder chooser", managed(w, main, Focus::Takes), dialog, true, Focus::Takes,
                                    Size::Resizable);
        expectMinimiseHidesNothingForGood("folder chooser", w, &main, true);
    }
    // Messages and pickers come in a modal loop of their own.
    const auto expectModal = [&](const ModalCase& c) {
        whileModal(main, c.show, [&](QWidget& box) {
            expectWhatTheDesktopExpects(c.what, managed(box, main, Focus::Takes), dialog, true, Focus::Takes);
            expectMinimiseHidesNothingForGood(c.what, box, &main, true);
        });
    };
    platform::setAlerts(nullptr);  // the desktop's own message box, not the recording one
    expectModal(messageBox(main));
    expectModal(confirmationMessage(main));
    platform::setDialogs(nullptr);  // the desktop's own dialogs
    expectModal({"colour picker", [&] { platform::dialogs().selectColor(&main, 0x336699, "Choose the colour"); }});
    {
        QTemporaryDir folder;
        QFile taken(folder.filePath("dump.txt"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.close();
        platform::SaveFileDialog w(&main, "Save the dump as:", "Save", "text/plain", "dump.txt",
                                   platform::HeldFolder::open(folder.path().toStdString()));
        w.setWindowModality(Qt::WindowModal);
        w.show();
        expectWhatTheDesktopExpects("save dialog", managed(w, main, Focus::Takes), dialog, true, Focus::Takes,
                                    Size::Resizable);
        expectMinimiseHidesNothingForGood("save dialog", w, &main, true);
        QPushButton* save = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "Save") save = b;
        ASSERT_NE(save, nullptr);
        whileModal(
            w, [&] { save->click(); },
            [&](QWidget& box) {
                expectWhatTheDesktopExpects("message asking to replace a file", managed(box, w, Focus::Takes), dialog,
                                            true, Focus::Takes);
                expectMinimiseHidesNothingForGood("message asking to replace a file", box, &main, true);
            });
    }
}

// Whether the user sees `w`: mapped with every window above it (its
// window manager's frame) and not iconic.
bool onScreen(const QWidget& w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), idOf(w)), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable && !iconic(idOf(w));
}

// Where the pointer rests while the main window is minimised.
enum class Pointer { OnMainControl, OverPanel, OverSheet };

// The main window minimises as every window of the desktop does, by its
// control, its window menu or a key, wherever the pointer rests and
// whichever of its windows has the keyboard, and the windows that go with
// it go too: no floating panel nor sheet stays on the screen. Restored from
// the taskbar, it comes back whole: its floating panel shown and its sheet
// with the keyboard.
TEST(WindowManagerFrames, TheMainWindowMinimisesAndComesBackWithItsSheetAndPanel) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    showMain(main, {60, 60, 700, 520});
    panels::PanelHost host;
    host.window = &main;
    auto* panel = new panels::PanelWindow(host, new info::InfosContent(host, true));
    QPointer<panels::PanelWindow> heldPanel(panel);
    panel->open();
    ASSERT_TRUE(waitFor([&] { return framed(*panel) && hasKeyboard(*panel); }, 5000));
    const auto minimiseAndRestore = [&](QWidget* sheet, Pointer pointer) {
        SCOPED_TRACE(pointer == Pointer::OnMainControl ? "the pointer on the main window's minimise control"
                     : pointer == Pointer::OverPanel   ? "the pointer resting over the panel, which has the keyboard"
                                                       : "the pointer resting over the sheet, which has the keyboard");
        QPoint at;
        if (pointer == Pointer::OnMainControl) {
            // As its minimise control asks: on the main window's title bar,
            // at its right end, clear of the sheet.
            const QRect frame = main.frameGeometry();
            at = QPoint(frame.right() - 40, frame.top() + std::max(4, (main.geometry().top() - frame.top()) / 2));
        } else {
            QWidget& over = pointer == Pointer::OverPanel ? static_cast<QWidget&>(*panel) : *sheet;
            if (pointer == Pointer::OverPanel) over.activateWindow();
            ASSERT_TRUE(waitFor([&] { return hasKeyboard(over); }, 5000)) << "it never had the keyboard";
            at = over.geometry().center();
        }
        movePointer(at);
        requestMinimise(idOf(main));
        EXPECT_TRUE(waitFor([&] { return iconic(idOf(main)); }, 3000)) << "the window manager never minimised it";
        // What would undo it has had its time.
        settle(1500);
        EXPECT_TRUE(iconic(idOf(main))) << "the main window came back by itself";
        EXPECT_TRUE(main.isMinimized()) << "the program does not know it minimised";
        ASSERT_TRUE(heldPanel);
        EXPECT_FALSE(onScreen(*panel)) << "the floating panel stayed on the screen";
        if (sheet) {
            EXPECT_FALSE(onScreen(*sheet)) << "the sheet stayed on the screen";
        }
        requestActivation(idOf(main));
        EXPECT_TRUE(waitFor([&] { return !iconic(idOf(main)) && !main.isMinimized(); }, 5000))
            << "the taskbar does not bring it back";
        ASSERT_TRUE(heldPanel);
        EXPECT_TRUE(waitFor([&] { return onScreen(*panel) && panel->isVisible() && !panel->isMinimized(); }, 5000))
            << "the floating panel stayed hidden";
        if (sheet) {
            EXPECT_TRUE(waitFor([&] { return onScreen(*sheet) && hasKeyboard(*sheet); }, 5000))
                << "the sheet did not come back with the keyboard";
        } else {
            EXPECT_TRUE(waitFor([&] { return hasKeyboard(main) || hasKeyboard(*panel); }, 5000))
                << "no window of the program has the keyboard";
        }
    };
    {
        SCOPED_TRACE("a floating panel open");
        minimiseAndRestore(nullptr, Pointer::OnMainControl);
        minimiseAndRestore(nullptr, Pointer::OverPanel);
    }
    whileModal(main, preferencesSheet(main, app).show, [&](QWidget& sheet) {
        SCOPED_TRACE("a floating panel and a sheet open");
        ASSERT_TRUE(waitFor([&] { return framed(sheet) && hasKeyboard(sheet); }, 5000));
        minimiseAndRestore(&sheet, Pointer::OnMainControl);
        minimiseAndRestore(&sheet, Pointer::OverSheet);
    });
    closePanels(heldPanel);
}

// How the user takes the keyboard away from a modal window.
enum class Away { AltTab, ClickOnMain };

// A point of the main window no other window of the program covers.
QPoint uncoveredPointOf(const QWidget& main) {
    const QRect content = main.geometry();
    const QPoint candidates[] = {content.bottomLeft() + QPoint(12, -12), content.bottomRight() + QPoint(-12, -12),
                                 content.topLeft() + QPoint(12, 40), content.topRight() + QPoint(-12, 40)};
    for (const QPoint& p : candidates) {
        bool covered = false;
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top != &main && top->isVisible() && top->frameGeometry().contains(p)) covered = true;
        if (!covered) return p;
    }
    return {};
}

// The window the window manager shows active (_NET_ACTIVE_WINDOW).
xcb_window_t activeWindow() {
    const auto active = property(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active[0];
}

// Where the keys typed go as the X server and the window manager see it,
// not only as Qt sees it: the X input focus on `w` and `w` shown active.
// A toolkit that keeps its own focus on `w` while the X focus is elsewhere
// gets keys only as long as nothing else moves its focus.
bool keyboardOnDisplay(const QWidget& w) { return hasKeyboard(w) && xFocus() == idOf(w) && activeWindow() == idOf(w); }

// Takes the keyboard away as the user does, by Alt+Tab, given back by
// Alt+Tab where it did go away, or by a click on the main window's tree
// beside it, which gives it back at once; then types a key that moves the
// tree's current row, which the blocked tree never takes, and closes the
// window by Escape.
void expectKeysComeBackAndEscapeCloses(const std::string& what, QWidget& box, QWidget& main, QTreeWidget& tree,
                                       Away away) {
    SCOPED_TRACE(what + (away == Away::AltTab ? ", after Alt+Tab" : ", after a click on the main window"));
    ASSERT_TRUE(waitFor([&] { return hasKeyboard(box); }, 5000)) << "it opened without the keyboard";
    if (away == Away::AltTab) {
        typeKeys("alt+Tab");
    } else {
        const QPoint p = uncoveredPointOf(main);
        ASSERT_FALSE(p.isNull()) << "the window covers the whole main window";
        clickAt(p);
    }
    // The window manager moves the focus, and maybe back to the modal window.
    settle(400);
    if (away == Away::AltTab && !hasKeyboard(box)) typeKeys("alt+Tab");
    EXPECT_TRUE(waitFor([&] { return keyboardOnDisplay(box); }, 5000))
        << (away == Away::AltTab ? "Alt+Tab does not give it the keyboard back"
                                 : "the main window it blocks kept the keyboard")
        << " (Qt's focus " << (hasKeyboard(box) ? "on it" : "elsewhere") << ", the X focus "
        << (xFocus() == idOf(box)    ? "on it"
            : xFocus() == idOf(main) ? "on the main window"
                                     : "elsewhere")
        << ", shown active: "
        << (activeWindow() == idOf(box)    ? "it"
            : activeWindow() == idOf(main) ? "the main window"
                                           : "another")
        << ")";
    const QTreeWidgetItem* current = tree.currentItem();
    typeKeys("Down");
    typeKeys("End");
    settle(300);
    EXPECT_EQ(tree.currentItem(), current) << "keys typed reached the blocked main window's rows";
    expectEscapeCloses(box);
}

TEST(WindowManagerFrames, AModalWindowGetsTheKeysBackByAltTabAndClosesOnEscape) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    // The click lands on a tree, as the user clicks the window's tree.
    auto* tree = new QTreeWidget(&main);
    for (int i = 0; i < 40; ++i) tree->addTopLevelItem(new QTreeWidgetItem({QString("row %1").arg(i)}));
    main.setCentralWidget(tree);
    showMain(main, {60, 60, 1100, 680});
    // The rows take the keys the main window gets.
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setFocus();
    platform::setAlerts(nullptr);
    platform::setDialogs(nullptr);
    QTemporaryDir folder;
    const ModalCase cases[] = {
        preferencesSheet(main, app),
        {"Find sheet", [&] { search::SpotlightWindow::instance(&main)->ShowModal(); }},
        {"folder chooser", [&] { platform::dialogs().selectFolder(&main, "Choose", "Select a root folder"); }},
        {"application chooser",
         [&] { platform::dialogs().chooseApplication(&main, "Choose", "Select an application", "/"); }},
        {"save dialog",
         [&] {
             platform::dialogs().saveFile(&main, "Save", "Save the dump as:", "text/plain", "dump.txt",
                                          platform::HeldFolder::open(folder.path().toStdString()));
         }},
        messageBox(main),
        confirmationMessage(main),
    };
    for (const ModalCase& c : cases) {
        for (const Away away : {Away::AltTab, Away::ClickOnMain}) {
            whileModal(main, c.show,
                       [&](QWidget& box) { expectKeysComeBackAndEscapeCloses(c.what, box, main, *tree, away); });
            // The main window has the keyboard again before the next case.
            waitFor([&] { return hasKeyboard(main); }, 3000);
        }
    }
}

// A floating panel goes with the main window a sheet blocks: a click on it
// gives the keyboard to the sheet, as the window manager shows it, and the
// keys typed never reach the panel's field.
TEST(WindowManagerFrames, AClickOnAFloatingPanelASheetBlocksGivesTheSheetTheKeys) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    showMain(main, {40, 60, 420, 520});
    panels::PanelHost host;
    host.window = &main;
    auto* content = new info::InfosContent(host, true);
    auto* panel = new panels::PanelWindow(host, content);
    QPointer<panels::PanelWindow> heldPanel(panel);
    panel->open();
    ASSERT_TRUE(waitFor([&] { return framed(*panel) && hasKeyboard(*panel); }, 5000));
    platform::setAlerts(nullptr);
    const ModalCase cases[] = {preferencesSheet(main, app), confirmationMessage(main)};
    for (const ModalCase& c : cases) {
        whileModal(main, c.show, [&](QWidget& box) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(waitFor([&] { return hasKeyboard(box); }, 5000)) << "it opened without the keyboard";
            ASSERT_TRUE(heldPanel);
            const QRect panelFrame = frameOnScreen(*panel);
            QPoint p;
            for (const QPoint& candidate :
                 {panel->geometry().center(), panel->geometry().bottomLeft() + QPoint(20, -20),
                  panel->geometry().bottomRight() + QPoint(-20, -20)})
                if (panelFrame.contains(candidate) && !frameOnScreen(box).contains(candidate)) p = candidate;
            ASSERT_FALSE(p.isNull()) << "the sheet covers the whole panel";
            const QString name = content->FileNameEdit->text();
            clickAt(p);
            settle(400);
            EXPECT_TRUE(waitFor([&] { return keyboardOnDisplay(box); }, 5000))
                << "the panel it blocks kept the keyboard (the X focus "
                << (xFocus() == idOf(box)      ? "on it"
                    : xFocus() == idOf(*panel) ? "on the panel"
                                               : "elsewhere")
                << ")";
            typeKeys("x");
            settle(300);
            EXPECT_EQ(content->FileNameEdit->text(), name) << "a key typed reached the blocked panel's field";
            expectEscapeCloses(box);
        });
        waitFor([&] { return hasKeyboard(main) || (heldPanel && hasKeyboard(*heldPanel)); }, 3000);
    }
    closePanels(heldPanel);
}

// A floating panel opened by its command takes the keyboard on its first
// field, where the user types: the information panel's name, the
// hexadecimal view's byte grid. A key typed then reaches that field.
TEST(WindowManagerFrames, AFloatingPanelTakesTheKeyboardOnItsFirstField) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    showMain(main, {60, 60, 400, 500});
    QTemporaryDir folder;
    QFile file(folder.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("some bytes to show") > 0);
    file.close();
    panels::PanelHost host;
    host.window = &main;
    host.nodeSelected = [] { return true; };
    host.currentItem = [&] { return platform::HeldItem::byPath(platform::FolderItem(file.fileName().toStdString())); };
    for (const bool infos : {true, false}) {
        SCOPED_TRACE(infos ? "Infos" : "Hexa");
        auto* content =
            infos ? static_cast<panels::PanelContent*>(new info::InfosContent(host, true)) : new hexview::HexaContent();
        auto* w = new panels::PanelWindow(host, content);
        QPointer<panels::PanelWindow> held(w);
        w->open();
        ASSERT_TRUE(waitFor([&] { return framed(*w) && hasKeyboard(*w); }, 5000)) << "it did not take the keyboard";
        QWidget* first = infos ? static_cast<QWidget*>(static_cast<info::InfosContent*>(content)->FileNameEdit)
                               : static_cast<QWidget*>(static_cast<hexview::HexaContent*>(content)->TheByteList);
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == first; }, 2000))
            << "the keys go to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no control");
        if (infos) {
            auto* name = static_cast<info::InfosContent*>(content)->FileNameEdit;
            name->selectAll();
            typeKeys("x");
            EXPECT_TRUE(waitFor([&] { return name->text() == "x"; }, 3000)) << "the key typed went elsewhere";
        }
        closePanels(held);
    }
}

// A work's progress dialog or the search's wait window, gone soon after it
// came, before or after the window manager gave it the keyboard, leaves the
// keyboard with the main window: the next key the user types reaches it.
// Gone at once is gone before the X server or the window manager has
// answered its showing; some (openbox, kwin) still put it up and give it
// the focus, which goes nowhere once the window is deleted.
TEST(WindowManagerFrames, AWindowOfProgressGoneAtOnceLeavesTheKeysWithTheMainWindow) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    QMainWindow main;
    auto* typed = new QLineEdit(&main);
    main.setCentralWidget(typed);
    showMain(main, {60, 60, 1100, 680});
    typed->setFocus();
    // A key typed on the display, and whether the main window took it.
    const auto keyReachesMain = [&] {
        typed->clear();
        typeKeys("x");
        return waitFor([&] { return typed->text() == "x"; }, 3000);
    };
    ASSERT_TRUE(keyReachesMain()) << "the main window never had the keys";
    struct Window {
        const char* what;
        std::function<void(int shownMs)> showAndDismiss;
    };
    const Window windows[] = {
        {"a work's progress",
         [&](int shownMs) {
             browser::WorkProgress progress(&main, "Listing", {});
             progress.showNow();
             settle(shownMs);
             progress.dismiss();
         }},
        {"the search's wait window",
         [&](int shownMs) {
             search::WaitWindow::instance(&main)->show();
             settle(shownMs);
             search::WaitWindow::instance(&main)->Close();
         }},
    };
    for (const Window& window : windows)
        for (const int shownMs : {0, 5, 30, 100, 400}) {
            SCOPED_TRACE(std::string(window.what) + ", shown for " + std::to_string(shownMs) + " ms");
            window.showAndDismiss(shownMs);
            // Deleted at once, as the program's event loop deletes it (this
            // test runs in none): a window gone stays the focus of no one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window manager gives the X focus back at its own pace, the
            // slower the busier the machine: a key typed before is lost to
            // every program alike.
            EXPECT_FALSE(QApplication::activeModalWidget()) << "it never went";
            EXPECT_TRUE(waitFor([&] { return xFocus() == idOf(main); }, 5000))
                << "the window manager left the X focus elsewhere";
            EXPECT_TRUE(keyReachesMain()) << "the key typed went elsewhere";
            if (!typed->text().isEmpty()) continue;
            // The next case starts from a main window with the keys.
            main.activateWindow();
            waitFor([&] { return hasKeyboard(main); }, 3000);
        }
}

// The password window comes before the main window: nothing else of the
// program is on the screen to bring it back.
TEST(WindowManagerFrames, TheWindowBeforeTheMainWindowCannotBeHiddenForGood) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    app::PaswdWindow* w = app::PaswdWindow::instance();
    QWidget nothing;
    whileModal(
        nothing, [&] { w->exec(); },
        [&](QWidget& box) {
            ASSERT_EQ(&box, w);
            EXPECT_TRUE(waitFor([&] { return framed(box) && hasKeyboard(box); }, 5000));
            const auto types = property(idOf(box), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
            EXPECT_TRUE(!types.empty() && atomName(types[0]) == "_NET_WM_WINDOW_TYPE_DIALOG");
            expectMinimiseHidesNothingForGood("password window", box, nullptr, true);
            w->ExitBtn[0]->click();
        });
    app::PaswdWindow::destroy();
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Columns two frames share: more than none is an overlap.
int sharedColumns(const QRect& a, const QRect& b) {
    return a.intersects(b) ? std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1 : 0;
}

// Where the panel at `frame` stands against the frame `other`: the gap
// between their facing sides, or a large number when they do not face.
int gapBeside(const QRect& frame, const QRect& other) {
    if (frame.bottom() < other.top() || other.bottom() < frame.top()) return 1 << 20;
    return std::max(frame.left() - other.right() - 1, other.left() - frame.right() - 1);
}

// Both floating panels open beside the main window by their frames, as the
// window manager draws them once it has framed them, however they differ
// from the main window's: each within the screen, neither over the other's
// frame nor over the main window's where the screen has room, each against
// the main window or the other panel, and each takes the keyboard as its
// command opens it. The main window near the left edge (no room on its
// left: both go right), then where both sides have room.
TEST(WindowManagerFrames, FloatingPanelsStandApartByTheirFramesWithinTheScreen) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QRect main;
    } cases[] = {
        // As the issue saw it, the main window a little narrower, so that
        // the screen has room for both panels beside it under every window
        // manager's frames (xfwm4's are the widest).
        {"no room on the left", {area.x() + 38, area.y() + 80, 360, 560}},
        {"room on both sides", {area.x() + 345, area.y() + 120, 400, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        showMain(main, c.main);
        panels::PanelHost host;
        host.window = &main;
        auto* infos = new panels::PanelWindow(host, new info::InfosContent(host, true));
        QPointer<panels::PanelWindow> heldInfos(infos);
        infos->open();
        EXPECT_TRUE(waitFor([&] { return framed(*infos) && hasKeyboard(*infos); }, 5000))
            << "the Infos panel did not take the keyboard";
        auto* hexa = new panels::PanelWindow(host, new hexview::HexaContent());
        QPointer<panels::PanelWindow> heldHexa(hexa);
        hexa->open();
        EXPECT_TRUE(waitFor([&] { return framed(*hexa) && hasKeyboard(*hexa); }, 5000))
            << "the Hexa panel did not take the keyboard";
        // Whatever the window manager and the panels do once framed is done.
        settle(800);
        const QRect mainFrame = frameOnScreen(main);
        const QRect infosFrame = frameOnScreen(*infos);
        const QRect hexaFrame = frameOnScreen(*hexa);
        const std::string places = "main " + text(mainFrame) + ", Infos " + text(infosFrame) + ", Hexa " +
                                   text(hexaFrame) + " (Qt: " + text(infos->frameGeometry()) + ", " +
                                   text(hexa->frameGeometry()) + ")";
        EXPECT_TRUE(area.contains(infosFrame)) << "Infos beyond the screen: " << places;
        EXPECT_TRUE(area.contains(hexaFrame)) << "Hexa beyond the screen: " << places;
        EXPECT_EQ(sharedColumns(infosFrame, hexaFrame), 0) << "the panels' frames overlap: " << places;
        // Here the screen has room for both beside the main window.
        EXPECT_EQ(sharedColumns(infosFrame, mainFrame), 0) << "Infos over the main window: " << places;
        EXPECT_EQ(sharedColumns(hexaFrame, mainFrame), 0) << "Hexa over the main window: " << places;
        // Against a neighbour: a small gap, not a stray place.
        const int infosGap = gapBeside(infosFrame, mainFrame);
        const int hexaGap = std::min(gapBeside(hexaFrame, mainFrame), gapBeside(hexaFrame, infosFrame));
        EXPECT_TRUE(infosGap >= 0 && infosGap <= 2 * platform::WindowPlacement::kGap)
            << "Infos stands away from the main window: " << places;
        EXPECT_TRUE(hexaGap >= 0 && hexaGap <= 2 * platform::WindowPlacement::kGap)
            << "Hexa stands away from the main window and Infos: " << places;
        // The user drags Infos by its title bar (where the window manager
        // draws one): it stays where the window manager dropped it.
        const int titleHeight = infos->geometry().top() - infosFrame.top();
        if (titleHeight > 0) {
            const QPoint title(infosFrame.center().x(), infosFrame.top() + titleHeight / 2);
            pressAt(title);
            for (int step = 1; step <= 6; ++step) movePointer(title + QPoint(0, 10 * step));
            release();
            EXPECT_TRUE(waitFor([&] { return frameOnScreen(*infos).top() > infosFrame.top(); }, 3000))
                << "the drag did not move Infos";
            settle(300);
            const QRect dropped = frameOnScreen(*infos);
            settle(800);
            EXPECT_EQ(frameOnScreen(*infos), dropped) << "Infos moved from where the user dropped it at "
                                                      << text(dropped) << ": " << text(frameOnScreen(*infos));
        }
        closePanels(heldHexa, heldInfos);
    }
}

// A main window nearly as wide as the screen leaves no room beside it: the
// panels stood level with its top, over its title bar and menu bar, as the
// window manager framed them. Both stand below them, within the screen,
// apart.
TEST(WindowManagerFrames, FloatingPanelsWithNoRoomBesideTheMainWindowLeaveItsTitleAndMenusFree) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    QMenuBar* bar = main.menuBar();
    bar->addMenu(QStringLiteral("File"));
    bar->addMenu(QStringLiteral("Edit"));
    main.setCentralWidget(new QWidget);
    showMain(main, {area.x() + 40, area.y() + 60, area.width() - 120, area.height() * 3 / 4});
    ASSERT_TRUE(bar->isVisible());
    panels::PanelHost host;
    host.window = &main;
    auto* infos = new panels::PanelWindow(host, new info::InfosContent(host, true));
    QPointer<panels::PanelWindow> heldInfos(infos);
    infos->open();
    EXPECT_TRUE(waitFor([&] { return framed(*infos); }, 5000));
    auto* hexa = new panels::PanelWindow(host, new hexview::HexaContent());
    QPointer<panels::PanelWindow> heldHexa(hexa);
    hexa->open();
    EXPECT_TRUE(waitFor([&] { return framed(*hexa); }, 5000));
    settle(800);
    const QRect mainFrame = frameOnScreen(main);
    const int menusBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    const QRect titleAndMenus(mainFrame.left(), mainFrame.top(), mainFrame.width(), menusBottom - mainFrame.top());
    const QRect infosFrame = frameOnScreen(*infos);
    const QRect hexaFrame = frameOnScreen(*hexa);
    const std::string places = "main " + text(mainFrame) + " menus to " + std::to_string(menusBottom) + ", Infos " +
                               text(infosFrame) + ", Hexa " + text(hexaFrame);
    EXPECT_FALSE(infosFrame.intersects(titleAndMenus)) << "Infos over the title or the menus: " << places;
    EXPECT_FALSE(hexaFrame.intersects(titleAndMenus)) << "Hexa over the title or the menus: " << places;
    EXPECT_TRUE(area.contains(infosFrame)) << "Infos beyond the screen: " << places;
    EXPECT_TRUE(area.contains(hexaFrame)) << "Hexa beyond the screen: " << places;
    EXPECT_FALSE(infosFrame.intersects(hexaFrame)) << "the panels' frames overlap: " << places;
    if (heldHexa) heldHexa->closePanel();
    if (heldInfos) heldInfos->closePanel();
    waitFor([&] { return heldHexa.isNull() && heldInfos.isNull(); }, 2000);
}

// How many pixels of `w` on the screen differ clearly from `w` as it is
// drawn now: none when the screen shows it, many when it still shows what
// was drawn before, which a window manager may keep. What another window
// covers is not counted.
int pixelsNotShown(const QWidget& w) {
    const QPoint at = w.mapToGlobal(QPoint(0, 0));
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), w.width(), w.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = const_cast<QWidget&>(w).grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (onScreen.size() != drawn.size()) return drawn.width() * drawn.height();
    QRegion covered;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top != w.window() && top->isVisible()) covered += top->frameGeometry().translated(-at);
    int differing = 0, seen = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (covered.contains(QPoint(x, y))) continue;
            ++seen;
            const QRgb a = onScreen.pixel(x, y), b = drawn.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96)
                ++differing;
        }
    return seen * 2 < drawn.width() * drawn.height() ? drawn.width() * drawn.height() : differing;
}

// With both panels floating, a row of one file edited in the hexadecimal
// view, a click on another file in the tree (held as a user holds it) takes
// the keyboard to the main window, and every window shows the new item on
// the screen: the tree its new highlight, the information panel and the
// hexadecimal view the file, the edit ended.
TEST(WindowManagerFrames, AClickInTheTreeFromAFloatingRowEditShowsTheNewItemEverywhere) {
    SKIP_WITHOUT_WINDOW_MANAGER();
    App app;
    TestDesktop desktop;
    app.app.FlagInfoDrawer = false;
    app.app.FlagHexaDrawer = false;
    app.app.FlagModify = true;
    QTemporaryDir folder;
    QByteArray random;
    for (int i = 0; i < 64; ++i) random.append(char(i * 37 + 11));
    const QByteArray script = "#!/bin/sh\necho hello\n";
    for (const auto& [name, bytes] : {std::pair{"random.bin", random}, std::pair{"script.sh", script}}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const auto volumes = sampleVolumes({});
    browser::MainWindow::setVolumeSource([&] { return volumes; });
    desktop.dialogs.folders.push_back(QFile::encodeName(folder.path()).toStdString());
    std::unique_ptr<browser::MainWindow> w(browser::MainWindow::instance());
    showMain(*w, {60, 60, 400, 500});
    ASSERT_TRUE(waitFor([&] { return !w->startupCheckPending(); }));
    w->ReadFolder();
    const browser::TreeNodePtr root = w->tree()->model()->root(0);
    ASSERT_TRUE(root);
    w->SetExpanded(root, true);
    ASSERT_TRUE(waitFor([&] { return !w->workPending(); }));
    const auto rowOf = [&](const std::string& name) -> QPoint {
        for (const browser::TreeNodePtr& c : root->children)
            if (c->ItemData.name() == name) {
                const QModelIndex i = w->tree()->model()->indexOf(c.get());
                return w->MyTreeList->viewport()->mapToGlobal(w->MyTreeList->visualRect(i).center());
            }
        ADD_FAILURE() << "no row for " << name;
        return {};
    };
    clickAt(rowOf("random.bin"));
    ASSERT_TRUE(waitFor([&] { return w->MyFolderItem && w->MyFolderItem->name() == "random.bin"; }));
    w->infosSwitch().open();
    w->hexaSwitch().open();
    auto* infos = dynamic_cast<panels::PanelPresentation*>(w->infosSwitch().panel());
    auto* hexa = dynamic_cast<panels::PanelPresentation*>(w->hexaSwitch().panel());
    ASSERT_TRUE(infos && hexa);
    auto* view = hexa->content<hexview::HexaContent>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitFor([&] { return framed(*infos->content()->window()) && framed(*view->window()); }));
    settle(300);

    // The fault comes with the timing of the window manager's focus change:
    // a few rounds give it its chances.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        clickAt(rowOf("random.bin"));
        ASSERT_TRUE(waitFor([&] { return view->presenter().Rows() == 4; })) << "random.bin is not shown";
        clickAt(view->TheByteList->mapToGlobal(QPoint(20, 5)));
        ASSERT_TRUE(waitFor([&] { return view->EditBtn->isEnabled(); })) << "no row selected";
        clickAt(view->EditBtn->mapToGlobal(view->EditBtn->rect().center()));
        ASSERT_TRUE(waitFor([&] { return view->presenter().FlagEdit; })) << "the edit did not start";
        auto* field = view->hexEditFields[0];
        const QPoint inField = field->mapToGlobal(field->rect().center());
        pressAt(inField);
        settle(120);
        release();
        typeKeys("0");
        typeKeys("0");
        ASSERT_TRUE(waitFor([&] { return hasKeyboard(*view->window()) && field->hasFocus(); }));
        settle(300);

        const QPoint other = rowOf("script.sh");
        pressAt(other);
        settle(150);
        release();
        settle(1000);

        ASSERT_TRUE(w->MyFolderItem && w->MyFolderItem->name() == "script.sh");
        ASSERT_EQ(w->SelectedNodes().size(), 1u);
        EXPECT_EQ(w->SelectedNodes().front()->ItemData.name(), "script.sh");
        EXPECT_FALSE(view->presenter().FlagEdit) << "the edit of random.bin's row goes on";
        EXPECT_EQ(view->presenter().Rows(), 2) << "the view does not show script.sh";
        EXPECT_FALSE(view->EditBtn->isEnabled());
        EXPECT_EQ(pixelsNotShown(*w->MyTreeList->viewport()), 0) << "the screen shows the tree's former highlight";
        EXPECT_EQ(pixelsNotShown(*infos->content()), 0) << "the screen shows the former item's information";
        EXPECT_EQ(pixelsNotShown(*view), 0) << "the screen shows random.bin's row still edited";
        EXPECT_EQ(QFile(folder.filePath("random.bin")).size(), random.size());
    }
    w->hexaSwitch().close();
    w->infosSwitch().close();
    w.reset();
    browser::MainWindow::setVolumeSource(nullptr);
}

}  // namespace

// Runs on its own X display: `--window-manager=<program>` names the window
// manager to start there.
int main(int argc, char** argv) { return testsupport::runUnderWindowManager(argc, argv, g_skip); }
