#include "platform/qt/GroupMinimiseGuard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace platform {

GroupMinimiseGuard::GroupMinimiseGuard() {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &GroupMinimiseGuard::focusWindowChanged);
}

void GroupMinimiseGuard::focusWindowChanged(QWindow* window) { rule_.focusMoved(window); }

bool GroupMinimiseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    const bool wasMinimised = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (!widget->isMinimized()) {
        // The main window came back (its taskbar entry, the window cycling):
        // the windows that went with it come back too, and a modal one takes
        // the keyboard, which a window manager may have handed to the main
        // window the modal one blocks.
        if (wasMinimised && widget->windowType() == Qt::Window && widget->parentWidget() == nullptr) {
            QMetaObject::invokeMethod(
                this,
                [] {
                    if (QWidget* modal = QApplication::activeModalWidget()) restore(modal);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    // A window but the main one goes with the main window, parent or not
    // (Qt makes a parentless dialog transient for the program's windows).
    const bool goesWithMain = widget->parentWidget() != nullptr || widget->windowType() != Qt::Window;
    const bool pointerOnIt = widget->frameGeometry().contains(QCursor::pos());
    // The main window itself counts: its own minimise is the user's and
    // stands, the desktop lists it to come back by.
    bool mainWindowShown = false;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->windowType() == Qt::Window && top->parentWidget() == nullptr && top->isVisible())
            mainWindowShown = true;
    if (!rule_.undoMinimise(widget->windowHandle(), goesWithMain, pointerOnIt, mainWindowShown)) return false;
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
