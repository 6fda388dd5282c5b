#include "hexview/KeyFilter.h"

#include "platform/system/HexDigits.h"

#include <Qt>

namespace hexview {

KeyFilter::Decision KeyFilter::decide(int key, int modifiers, const QString& text, NumberModes::Mode mode) {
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
    // A character field takes any character; the others their digits.
    const int base = NumberModes::record(mode).base;
    if (base == 0) return Decision::Accept;
    if (text.size() != 1) return Decision::Refuse;
    const int digit = platform::HexDigits::valueOf(text.at(0).unicode());
    return digit >= 0 && digit < base ? Decision::Accept : Decision::Refuse;
}

}  // namespace hexview
