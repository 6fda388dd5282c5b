#pragma once
// Keeps the minimise control a window manager puts on a floating panel, a
// sheet or a message, or on a window shown before the main window, from
// hiding the program (see GroupMinimiseRule): the window and its main window
// come back at once, so the control does nothing. When the main window
// comes back from a minimise, the windows that went with it come back and a
// modal one has the keyboard.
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
    void focusWindowChanged(QWindow* window);
    static void restore(QWidget* window);

    GroupMinimiseRule rule_;
};

}  // namespace platform
