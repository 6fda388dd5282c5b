#include "platform/qt/OpenDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <optional>

namespace platform {
namespace {

// How often a waiting dialog looks again whether the user is done.
constexpr int kLookMs = 50;
// How often a dismissed dialog looks whether the window system has put it
// up with the keyboard, how long it waits at most once up, and in all.
constexpr int kLookForScreenMs = 5;
constexpr std::chrono::milliseconds kMostWaitForKeys{500};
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
    // A window withdrawn before its window manager has put it up and given
    // it the keyboard may still be put up or given the keyboard once gone
    // (openbox), and the program's keys then go nowhere. It goes once it
    // has the keyboard; within bounds, where it is put up without the
    // keyboard (the user in another program) or never put up (its window
    // minimised).
    const QPointer<QWindow> handle = dialog->windowHandle();
    const auto hasKeyboard = [handle] { return !handle || QGuiApplication::focusWindow() == handle; };
    if (!dialog->isVisible() || hasKeyboard()) {
        dismissNow(dialog, under);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kMostWaitForScreen;
    auto* wait = new QTimer(dialog);
    QObject::connect(wait, &QTimer::timeout, dialog,
                     [dialog, handle, hasKeyboard, wait, deadline, exposedAt = std::optional<Clock::time_point>(),
                      under = QPointer<QWidget>(under)]() mutable {
                         const Clock::time_point now = Clock::now();
                         if (handle && handle->isExposed() && !exposedAt) exposedAt = now;
                         const bool upWithoutKeys = exposedAt && now - *exposedAt >= kMostWaitForKeys;
                         if (!hasKeyboard() && !upWithoutKeys && now < deadline) return;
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
