#pragma once
// Whether a minimise that reached a window of the program must be undone.
// Some window managers (openbox, kwin) offer a minimise control on dialog
// and utility windows whatever the Motif hints say, and pressing it on a
// window going with the main window (a floating panel, a sheet or a
// message) iconifies the whole group: the main window and every window over
// it vanish. The press focuses its window first, so a minimise that reaches
// such a window while it was the last of the program's windows to take the
// focus, with the pointer on its frame (its title bar, where the control
// is), came from its own control and is undone. One that began on the main
// window is the user's and stands: its control focuses the main window
// first, or, while a modal sheet is up, the sheet, but then the pointer is
// on the main window's frame, not the sheet's; its window menu or a key
// leave the pointer anywhere, resting over a panel or a sheet that has the
// keyboard too, but not on a control of theirs. A group minimised otherwise
// comes back with its main window, which the desktop lists. A window the
// program itself iconified after its main window stays so.
// A window shown while no main window is (the password window at start)
// has nothing to come back with: its minimise is always undone, or the
// program would wait invisibly for an answer.
#include <set>

namespace platform {

class GroupMinimiseRule {
public:
    // Where the pointer is against the window minimised.
    enum class Pointer { Elsewhere, OverContent, OnFrame };

    // The program's window that took the focus; nullptr when the focus went
    // to no window of the program's.
    void focusMoved(const void* window);
    // The program asked for `window` to be iconified because its main window
    // was (a window manager left it on the screen).
    void followedMain(const void* window);
    // `window` was just minimised; `goesWithMain` when it is transient for
    // another window; `pointer` where the pointer is against its frame;
    // `mainWindowShown` when a main window of the program (one the desktop
    // lists), `window` itself or another, is shown, minimised or not. True
    // when it must come back with the program's windows.
    bool undoMinimise(const void* window, bool goesWithMain, Pointer pointer, bool mainWindowShown);

private:
    const void* focusedLast_ = nullptr;
    std::set<const void*> followingMain_;
};

}  // namespace platform
