#include "platform/qt/GroupMinimiseRule.h"

namespace platform {

void GroupMinimiseRule::focusMoved(const void* window) {
    // Losing the focus to no window of ours says nothing about who asked:
    // the iconify itself takes it away, at times before the window hears of it.
    if (window != nullptr) focusedLast_ = window;
}

void GroupMinimiseRule::followedMain(const void* window) { followingMain_.insert(window); }

bool GroupMinimiseRule::undoMinimise(const void* window, bool goesWithMain, Pointer pointer, bool mainWindowShown) {
    if (window == nullptr) return false;
    // Asked once, heard once: a later minimise of the window is the user's.
    if (followingMain_.erase(window) > 0) return false;
    if (!mainWindowShown) return true;
    return goesWithMain && pointer == Pointer::OnFrame && window == focusedLast_;
}

}  // namespace platform
