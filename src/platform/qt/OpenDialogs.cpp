#include "platform/qt/OpenDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

// How often a waiting dialog looks again whether the user is done.
constexpr int kLookMs = 50;

void activate(QWidget* closed, QWidget* under) {
    QWidget* next = QApplication::activeModalWidget();
    if (next == closed) next = nullptr;
    if (!next && under) next = under->window();
    if (!next || !next->isVisible()) return;
    next->activateWindow();
    next->raise();
}

}  // namespace

QWidget* openDialog() {
    QWidget* top = QApplication::activeModalWidget();
    return top && top->isVisible() ? top : nullptr;
}

void whenNoDialogOpen(QObject* context, std::function<void()> fn) {
    if (!openDialog()) {
        fn();
        return;
    }
    auto* look = new QTimer(context);
    QObject::connect(look, &QTimer::timeout, context, [look, fn = std::move(fn)] {
        if (openDialog()) return;
        look->stop();
        look->deleteLater();
        fn();
    });
    look->start(kLookMs);
}

void hideGivingKeyboardBack(QWidget* dialog, QWidget* under) {
    if (!dialog) return;
    const bool hadKeyboard = dialog->isActiveWindow();
    dialog->hide();
    if (hadKeyboard) activate(dialog, under);
}

void giveKeyboardBack(QWidget* closed, QWidget* under) {
    // Its own loop hid it: the keyboard was its own when the program has no
    // other active window yet.
    QWidget* active = QApplication::activeWindow();
    if (active && active != closed) return;
    activate(closed, under);
}

}  // namespace platform
