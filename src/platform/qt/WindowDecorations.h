#pragma once
// The one place that says which controls a window's frame offers and what
// the window is to the desktop. Every window but the main one goes with the
// main window (it is transient for it): a sheet, a message or a chooser is a
// dialog and a floating panel a utility window, the types every window
// manager knows, so each gives them what the desktop gives such windows: a
// modal dialog gets the keyboard back when its main window is activated, by
// a click or by the window cycling, and comes back with it.
//
// No minimise control is asked for, since a window going with the main one
// can only vanish with it. Window managers that offer one on a dialog anyway
// (openbox, kwin) iconify the main window with it, so the group comes back
// together; GroupMinimiseGuard undoes what would hide the program for good.
// A zoom control only where the window can be resized (a chooser), since it
// does nothing on a fixed one; a close box only where closing does what the
// window's own Cancel or close does. CustomizeWindowHint makes Qt state
// exactly these controls to the window manager (the Motif hints on X11)
// instead of its defaults.
#include <Qt>

class QWidget;

namespace platform {

class WindowDecorations {
public:
    enum class Kind {
        Panel,          // a floating panel: above the main window, a title and a close box
        Sheet,          // a title only: the window ends through its own buttons
        ClosableSheet,  // a title and a close box that acts as the window's Cancel
        Chooser,        // a closable sheet the user can resize, and so zoom
        Plain,          // no frame at all
    };
    static Qt::WindowFlags flags(Kind kind);
    // Gives `window` the flags of `kind`; before the window is first shown.
    static void apply(QWidget& window, Kind kind);
};

}  // namespace platform
