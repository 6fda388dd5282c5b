#pragma once
// Gives the keyboard to the modal window that blocks the window the user
// clicked or cycled to. Window managers give a modal dialog the focus when
// its main window is cycled to, but a click on the main window beside the
// dialog focuses the main window itself; Qt then takes its input nowhere,
// since the dialog blocks it, and the keys typed and Escape would be lost.
// Qt answers the X focus coming to a blocked window by asking the window
// manager to activate the modal one, which some refuse (kwin keeps the
// main window active, the X focus on it): the program then moves the X
// focus to the modal window itself, as ICCCM lets a client that holds the
// focus move it among its own windows, with the time of the event that
// brought it (the window manager's WM_TAKE_FOCUS, the user's click).
// One for the whole program, made once the application is.
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QWidget;
class QWindow;

namespace platform {

class ModalFocusGuard : public QObject, public QAbstractNativeEventFilter {
public:
    ModalFocusGuard();
    ~ModalFocusGuard() override;

    // Whether the modal `modal` keeps the input from the window `window`:
    // every window but its own when it is modal to the program, the windows
    // it stands over and those that go with them when modal to its window.
    static bool blocks(const QWidget& modal, const QWidget& window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void focusWindowChanged(QWindow* window);
    void xFocusCameTo(std::uint32_t window);
    void giveXFocusToModalOver(std::uint32_t window);

    // The server time of the last event that carries one: what a focus
    // change the program makes is dated by, never the current time.
    std::uint32_t lastTime_ = 0;
};

}  // namespace platform
