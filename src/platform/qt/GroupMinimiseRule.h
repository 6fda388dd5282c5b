#pragma once
// Whether a minimise that reached a window going with the main window (a
// floating panel, a sheet, a message) was that window's own control. Some
// window managers (openbox) offer a minimise control on dialog windows
// whatever the Motif hints say, and pressing it iconifies the whole group: the main
// window and every window over it vanish. The windows WindowDecorations
// frames state a window type openbox never minimises; this rule stays for
// the others, the frameless About box (openbox's window menu or a key still
// minimises a dialog) and any dialog Qt would build by itself. The press
// focuses its window first, so a minimise that reaches such a window while
// it was the last of the program's windows to take the focus, with the
// pointer on its frame, came from its own control and is undone.
// One that began on the main window is the user's and stands: its control
// focuses the main window first, or, while a modal sheet is up, the sheet,
// but then the pointer is on the main window's frame, not the sheet's.
namespace platform {

class GroupMinimiseRule {
public:
    // The program's window that took the focus; nullptr when the focus went
    // to no window of the program's.
    void focusMoved(const void* window);
    // `window` was just minimised; `goesWithMain` when it is transient for
    // another window; `pointerOnIt` when the pointer is on its frame. True
    // when it must come back with the program's windows.
    bool undoMinimise(const void* window, bool goesWithMain, bool pointerOnIt) const;

private:
    const void* focusedLast_ = nullptr;
};

}  // namespace platform
