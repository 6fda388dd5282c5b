#include "platform/qt/GroupMinimiseGuard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool isMainWindow(const QWidget& w) { return w.windowType() == Qt::Window && w.parentWidget() == nullptr; }

// Whether the window manager shows `w`: its X window viewable, not iconic
// (ICCCM's WM_STATE). Read from the server, as Qt hears of a group's
// iconify one window at a time.
bool shownByWindowManager(const QWidget& w) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !w.windowHandle()) return false;
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(w.windowHandle()->winId());
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (!viewable) return false;
    const char* name = "WM_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, strlen(name), name), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, wmState, wmState, 0, 1), nullptr);
    // ICCCM's IconicState.
    const bool iconic = p && p->format == 32 && xcb_get_property_value_length(p) >= 4 &&
                        *static_cast<const uint32_t*>(xcb_get_property_value(p)) == 3;
    free(p);
    return !iconic;
}

}  // namespace

GroupMinimiseGuard::GroupMinimiseGuard() {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &GroupMinimiseGuard::focusWindowChanged);
}

void GroupMinimiseGuard::focusWindowChanged(QWindow* window) { rule_.focusMoved(window); }

bool GroupMinimiseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (isMainWindow(*widget) && widget->isMinimized()) {
        // Once the window manager has iconified what it iconifies with it,
        // which some do a moment later (metacity hides them when idle).
        QTimer::singleShot(kWindowManagerSettleMs, this, &GroupMinimiseGuard::iconifyWhatStayed);
    }
    const bool wasMinimised = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (!widget->isMinimized()) {
        // The main window came back (its taskbar entry, the window cycling):
        // the windows that went with it come back too, and a modal one takes
        // the keyboard, which a window manager may have handed to the main
        // window the modal one blocks. Only what the window manager left
        // hidden once it has brought the group back: asked again for what
        // it restores itself, metacity brings the whole group back at its
        // next minimise.
        if (wasMinimised && isMainWindow(*widget))
            QTimer::singleShot(kWindowManagerSettleMs, this, &GroupMinimiseGuard::bringBackWhatStayed);
        return false;
    }
    // A window but the main one goes with the main window, parent or not
    // (Qt makes a parentless dialog transient for the program's windows).
    const bool goesWithMain = widget->parentWidget() != nullptr || widget->windowType() != Qt::Window;
    // A window manager's control is on the frame it draws, not over the
    // window's content, where the pointer may merely rest.
    const QPoint pointer = QCursor::pos();
    const GroupMinimiseRule::Pointer where =
        !widget->frameGeometry().contains(pointer) ? GroupMinimiseRule::Pointer::Elsewhere
        : widget->geometry().contains(pointer)     ? GroupMinimiseRule::Pointer::OverContent
                                                   : GroupMinimiseRule::Pointer::OnFrame;
    // The main window itself counts: its own minimise is the user's and
    // stands, the desktop lists it to come back by.
    bool mainWindowShown = false;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (isMainWindow(*top) && top->isVisible()) mainWindowShown = true;
    if (!rule_.undoMinimise(widget->windowHandle(), goesWithMain, where, mainWindowShown)) return false;
    // After the window manager has finished iconifying the group, not within
    // its notice.
    QPointer<QWidget> held(widget);
    QMetaObject::invokeMethod(
        this,
        [held] {
            if (held) restore(held);
        },
        Qt::QueuedConnection);
    return false;
}

void GroupMinimiseGuard::iconifyWhatStayed() {
    bool mainMinimised = false;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (isMainWindow(*top) && top->isVisible() && top->isMinimized()) mainMinimised = true;
    if (!mainMinimised) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (isMainWindow(*top) || !top->isVisible() || !shownByWindowManager(*top)) continue;
        rule_.followedMain(top->windowHandle());
        // ICCCM's WM_CHANGE_STATE, as a window asks to be iconified.
        top->setWindowState(top->windowState() | Qt::WindowMinimized);
    }
}

void GroupMinimiseGuard::bringBackWhatStayed() {
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (isMainWindow(*top) && top->isVisible() && top->isMinimized()) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (isMainWindow(*top) || !top->isVisible() || shownByWindowManager(*top)) continue;
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
        top->show();
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() ||
        (modal->windowHandle() && QGuiApplication::focusWindow() == modal->windowHandle()))
        return;
    modal->raise();
    modal->activateWindow();
}

void GroupMinimiseGuard::restore(QWidget* window) {
    // The window manager iconified the whole group, nested sheets included:
    // every window of the program that is still open comes back.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !top->isMinimized()) continue;
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
        top->show();
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace platform
