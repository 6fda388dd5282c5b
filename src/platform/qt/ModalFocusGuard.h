#pragma once
// Gives the keyboard to the modal window that blocks the window the user
// clicked or cycled to. Window managers give a modal dialog the focus when
// its main window is cycled to, but a click on the main window beside the
// dialog focuses the main window itself; Qt then takes its input nowhere,
// since the dialog blocks it, and the keys typed and Escape would be lost.
// One for the whole program, made once the application is.
#include <QObject>

class QWidget;
class QWindow;

namespace platform {

class ModalFocusGuard : public QObject {
public:
    ModalFocusGuard();

    // Whether the modal `modal` keeps the input from the window `window`:
    // every window but its own when it is modal to the program, the windows
    // it stands over and those that go with them when modal to its window.
    static bool blocks(const QWidget& modal, const QWidget& window);

private:
    void focusWindowChanged(QWindow* window);
};

}  // namespace platform
