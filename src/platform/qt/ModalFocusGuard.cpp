#include "platform/qt/ModalFocusGuard.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

xcb_connection_t* xConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

QWidget* topLevelWith(std::uint32_t window) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() && top->windowHandle()->winId() == window) return top;
    return nullptr;
}

}  // namespace

ModalFocusGuard::ModalFocusGuard() {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ModalFocusGuard::focusWindowChanged);
    if (xConnection()) qApp->installNativeEventFilter(this);
}

ModalFocusGuard::~ModalFocusGuard() {
    if (qApp) qApp->removeNativeEventFilter(this);
}

bool ModalFocusGuard::blocks(const QWidget& modal, const QWidget& window) {
    // The modal window and the windows over it (its own messages) are its.
    for (const QWidget* w = &window; w; w = w->parentWidget())
        if (w == &modal) return false;
    if (modal.windowModality() == Qt::ApplicationModal) return true;
    std::vector<const QWidget*> under;
    for (const QWidget* p = modal.parentWidget(); p; p = p->parentWidget()) under.push_back(p);
    for (const QWidget* w = &window; w; w = w->parentWidget())
        for (const QWidget* p : under)
            if (w == p) return true;
    return false;
}

void ModalFocusGuard::focusWindowChanged(QWindow* window) {
    if (!window) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    QWidget* focused = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) focused = top;
    if (!focused || !blocks(*modal, *focused)) return;
    // Once the window system's focus change is over, or it would undo this.
    QMetaObject::invokeMethod(
        this,
        [held = QPointer<QWidget>(modal)] {
            if (!held || !held->isVisible() || QApplication::activeModalWidget() != held) return;
            held->raise();
            held->activateWindow();
        },
        Qt::QueuedConnection);
}

bool ModalFocusGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY: lastTime_ = reinterpret_cast<const xcb_button_press_event_t*>(event)->time; break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: lastTime_ = reinterpret_cast<const xcb_enter_notify_event_t*>(event)->time; break;
    case XCB_PROPERTY_NOTIFY: lastTime_ = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time; break;
    case XCB_CLIENT_MESSAGE: {
        // The window manager hands a window the focus: it is dated, and the
        // focus it gives can go on to the modal window at that time.
        static const xcb_atom_t protocols = atomNamed(xConnection(), "WM_PROTOCOLS");
        static const xcb_atom_t takeFocus = atomNamed(xConnection(), "WM_TAKE_FOCUS");
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->format != 32 || m->type != protocols || m->data.data32[0] != takeFocus) break;
        lastTime_ = m->data.data32[1];
        xFocusCameTo(m->window);
        break;
    }
    case XCB_FOCUS_IN: {
        const auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        // Only a focus the window itself has: not one it hears of because
        // the pointer is over it, nor a keyboard grab's start or end.
        if (f->detail == XCB_NOTIFY_DETAIL_POINTER || f->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
            f->detail == XCB_NOTIFY_DETAIL_NONE)
            break;
        if (f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB) break;
        xFocusCameTo(f->event);
        break;
    }
    default: break;
    }
    return false;
}

void ModalFocusGuard::xFocusCameTo(std::uint32_t window) {
    // After Qt has seen the event too, and maybe had the window manager
    // activate the modal window already.
    QMetaObject::invokeMethod(
        this, [this, window] { giveXFocusToModalOver(window); }, Qt::QueuedConnection);
}

void ModalFocusGuard::giveXFocusToModalOver(std::uint32_t window) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* blocked = topLevelWith(window);
    if (!modal || !modal->isVisible() || !modal->windowHandle() || !blocked || !blocks(*modal, *blocked)) return;
    xcb_connection_t* c = xConnection();
    if (!c) return;
    // Only while the blocked window still holds the X focus: where the
    // window manager moved it on, it stays where it went.
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool stillThere = focus && focus->focus == window;
    free(focus);
    if (!stillThere) return;
    modal->raise();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(modal->windowHandle()->winId()), lastTime_);
    xcb_flush(c);
}

}  // namespace platform
