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

// The window under a dialog just shown may still be the active one: the
// window system's word that the dialog took the keyboard can arrive after
// the dialog is gone, and would then leave no window with the keys.
bool keyboardOnItsWay(QWidget* under) {
    QWidget* active = QApplication::activeWindow();
    return active && under && active == under->window();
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
    const bool hadKeyboard = dialog->isActiveWindow() || keyboardOnItsWay(under);
    dialog->hide();
    if (hadKeyboard) activate(dialog, under);
}

void giveKeyboardBack(QWidget* closed, QWidget* under) {
    // Its own loop hid it: the keyboard was its own when the program has no
    // other active window yet.
    QWidget* active = QApplication::activeWindow();
    if (active && active != closed && !keyboardOnItsWay(under)) return;
    activate(closed, under);
}

}  // namespace platform
