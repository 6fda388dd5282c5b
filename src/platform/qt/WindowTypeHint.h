#pragma once
// Keeps a window's X11 window type (Qt::WA_X11NetWmWindowType*) stated on
// its native window. Qt writes the type only when the attribute changes
// on a window that already has a native window, not when it makes one, so
// the attribute set on a window being built would never reach the window
// manager: each time the native window is made, before it is shown, the
// type is stated again.
#include <QObject>
#include <Qt>

class QWidget;

namespace platform {

class WindowTypeHint : public QObject {
public:
    // Gives `window` the attribute `type` and keeps it stated; owned by
    // the window.
    WindowTypeHint(QWidget& window, Qt::WidgetAttribute type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    Qt::WidgetAttribute type_;
};

}  // namespace platform
