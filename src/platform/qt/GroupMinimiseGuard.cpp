#include "platform/qt/GroupMinimiseGuard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {

GroupMinimiseGuard::GroupMinimiseGuard() {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &GroupMinimiseGuard::focusWindowChanged);
}

void GroupMinimiseGuard::focusWindowChanged(QWindow* window) { rule_.focusMoved(window); }

bool GroupMinimiseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || !widget->isMinimized()) return false;
    // A window but the main one goes with the main window, parent or not
    // (Qt makes a parentless dialog transient for the program's windows).
    const bool goesWithMain = widget->parentWidget() != nullptr || widget->windowType() != Qt::Window;
    const bool pointerOnIt = widget->frameGeometry().contains(QCursor::pos());
    if (!rule_.undoMinimise(widget->windowHandle(), goesWithMain, pointerOnIt)) return false;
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
