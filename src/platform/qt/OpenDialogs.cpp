#include "platform/qt/OpenDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace platform {
namespace {

// How often a waiting dialog looks again whether the user is done.
constexpr int kLookMs = 50;
// How often, and how long at most, a dialog dismissed before it showed
// waits for the window system to show it.
constexpr int kLookForScreenMs = 5;
constexpr std::chrono::milliseconds kMostWaitForScreen{2000};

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

void dismissNow(QWidget* dialog, QWidget* under) {
    const bool hadKeyboard = dialog->isActiveWindow() || keyboardOnItsWay(under);
    dialog->hide();
    if (hadKeyboard) activate(dialog, under);
    dialog->deleteLater();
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

void dismissGivingKeyboardBack(QWidget* dialog, QWidget* under) {
    if (!dialog) return;
    QWindow* handle = dialog->windowHandle();
    if (!dialog->isVisible() || !handle || handle->isExposed()) {
        dismissNow(dialog, under);
        return;
    }
    // Not yet on the screen: a window withdrawn before its window manager
    // has put it up may still be put up and given the keyboard once gone
    // (openbox, kwin), and the program's keys then go nowhere. It goes as
    // soon as it shows, or after a bound where it never does (its window
    // minimised).
    auto* wait = new QTimer(dialog);
    const auto deadline = std::chrono::steady_clock::now() + kMostWaitForScreen;
    QObject::connect(wait, &QTimer::timeout, dialog,
                     [dialog, handle, wait, deadline, under = QPointer<QWidget>(under)] {
                         if (!handle->isExposed() && std::chrono::steady_clock::now() < deadline) return;
                         wait->stop();
                         dismissNow(dialog, under);
                     });
    wait->start(kLookForScreenMs);
}

void giveKeyboardBack(QWidget* closed, QWidget* under) {
    // Its own loop hid it: the keyboard was its own when the program has no
    // other active window yet.
    QWidget* active = QApplication::activeWindow();
    if (active && active != closed && !keyboardOnItsWay(under)) return;
    activate(closed, under);
}

}  // namespace platform
