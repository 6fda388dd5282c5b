#include "platform/qt/ModalFocusGuard.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace platform {

ModalFocusGuard::ModalFocusGuard() {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ModalFocusGuard::focusWindowChanged);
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

}  // namespace platform
