#include "hexview/KeyFilter.h"

#include <Qt>

namespace hexview {

KeyFilter::Decision KeyFilter::decide(int key, int modifiers, const QString& text, int mode) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return Decision::Ignore;
    default: break;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return Decision::Ignore;
    // Tab moves the focus to the next field in every mode.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return Decision::Accept;
    if (mode == 2) return Decision::Accept;
    if (text.size() != 1) return Decision::Refuse;
    const char16_t u = text.at(0).toUpper().unicode();
    const bool digit = u >= '0' && u <= '9';
    if (mode == 0 && (digit || (u >= 'A' && u <= 'F'))) return Decision::Accept;
    if (mode == 1 && digit) return Decision::Accept;
    return Decision::Refuse;
}

}  // namespace hexview
