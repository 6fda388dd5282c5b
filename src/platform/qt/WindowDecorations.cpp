#include "platform/qt/WindowDecorations.h"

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

}  // namespace platform
