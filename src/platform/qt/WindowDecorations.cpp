#include "platform/qt/WindowDecorations.h"

#include <QWidget>

#include "platform/qt/WindowTypeHint.h"

namespace platform {

Qt::WindowFlags WindowDecorations::flags(Kind kind) {
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (kind) {
    case Kind::Panel: return Qt::Tool | titled | Qt::WindowCloseButtonHint;
    case Kind::Sheet: return Qt::Dialog | titled;
    case Kind::ClosableSheet: return Qt::Dialog | titled | Qt::WindowCloseButtonHint;
    case Kind::Plain: return Qt::Dialog | Qt::FramelessWindowHint;
    }
    return Qt::Dialog | titled;
}

void WindowDecorations::apply(QWidget& window, Kind kind) {
    window.setWindowFlags(flags(kind));
    // Stated first, before the dialog or utility type Qt states from the
    // flags: a window manager takes the first type it knows.
    if (kind != Kind::Plain) new WindowTypeHint(window, Qt::WA_X11NetWmWindowTypeMenu);
}

}  // namespace platform
