#include "platform/qt/WindowTypeHint.h"

#include <QEvent>
#include <QWidget>

namespace platform {

WindowTypeHint::WindowTypeHint(QWidget& window, Qt::WidgetAttribute type)
    : QObject(&window), window_(window), type_(type) {
    window_.setAttribute(type_);
    window_.installEventFilter(this);
}

bool WindowTypeHint::eventFilter(QObject* watched, QEvent* event) {
    // Sent as the native window is made, before it is mapped. Qt states the
    // type only when the attribute changes.
    if (watched == &window_ && event->type() == QEvent::WinIdChange && window_.windowHandle() != nullptr) {
        window_.setAttribute(type_, false);
        window_.setAttribute(type_, true);
    }
    return false;
}

}  // namespace platform
