#pragma once
// Keeps the minimise control a window manager puts on a floating panel, a
// sheet or a message, or on a window shown before the main window, from
// hiding the program (see GroupMinimiseRule): the window and its main window
// come back at once, so the control does nothing. When the main window is
// minimised, the windows that go with it go too, a modal sheet included,
// which a window manager may leave on the screen (kwin keeps a modal
// dialog up while its main window is iconified); when it comes back, they
// come back and a modal one has the keyboard.
// One for the whole program, made once the application is.
#include <QObject>

#include "platform/qt/GroupMinimiseRule.h"

class QWidget;
class QWindow;

namespace platform {

class GroupMinimiseGuard : public QObject {
public:
    GroupMinimiseGuard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kWindowManagerSettleMs = 400;

    void focusWindowChanged(QWindow* window);
    void iconifyWhatStayed();
    void bringBackWhatStayed();
    static void restore(QWidget* window);

    GroupMinimiseRule rule_;
};

}  // namespace platform
