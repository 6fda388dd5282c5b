#pragma once
// Keeps every window of the program showing what it draws when the keyboard
// moves between them. Under some window managers (mutter) what a window
// draws while a click moves the keyboard from one of the program's windows
// to another, the button still held, may never reach the screen: the window
// goes on showing what it showed before until it draws again, so the tree
// shows its former highlight and a panel its former item, an edit still
// open, over what the program now holds. Once the keyboard has moved and the
// click that moved it has ended, each window of the program draws itself
// whole again.
// One for the whole program, made once the application is.
#include <QObject>
#include <QTimer>

namespace platform {

class FocusMoveRepaint : public QObject {
public:
    // How long after the keyboard moved, or after the release of the click
    // that moved it, the windows draw again: time for the window manager to
    // be done with the move.
    static constexpr int kSettleMs = 250;

    FocusMoveRepaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawAgain();

    QTimer settled_;
    bool moved_ = false;
};

}  // namespace platform
