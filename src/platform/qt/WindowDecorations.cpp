#include "platform/qt/WindowDecorations.h"

#include <QWidget>

namespace platform {

Qt::WindowFlags WindowDecorations::flags(Kind kind) {
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (kind) {
    case Kind::Panel: return Qt::Tool | titled | Qt::WindowCloseButtonHint;
    case Kind::Sheet: return Qt::Dialog | titled;
    case Kind::ClosableSheet: return Qt::Dialog | titled | Qt::WindowCloseButtonHint;
    case Kind::Chooser: return Qt::Dialog | titled | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint;
    case Kind::Plain: return Qt::Dialog | Qt::FramelessWindowHint;
    }
    return Qt::Dialog | titled;
}

// Qt states the window type from the flags: a dialog for Qt::Dialog, a
// utility window for Qt::Tool.
void WindowDecorations::apply(QWidget& window, Kind kind) { window.setWindowFlags(flags(kind)); }

}  // namespace platform
