#pragma once
// Keeps the minimise control a window manager puts on a floating panel, a
// sheet or a message from hiding the program (see GroupMinimiseRule): the
// window and its main window come back at once, so the control does nothing.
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
