#include "platform/qt/GroupMinimiseRule.h"

namespace platform {

void GroupMinimiseRule::focusMoved(const void* window) {
    // Losing the focus to no window of ours says nothing about who asked:
    // the iconify itself takes it away, at times before the window hears of it.
    if (window != nullptr) focusedLast_ = window;
}

bool GroupMinimiseRule::undoMinimise(const void* window, bool goesWithMain, bool pointerOnIt,
                                     bool mainWindowShown) const {
    if (window == nullptr) return false;
    if (!mainWindowShown) return true;
    return goesWithMain && pointerOnIt && window == focusedLast_;
}

}  // namespace platform
