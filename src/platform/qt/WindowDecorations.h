#pragma once
// The one place that says which controls a window's frame offers. Every
// window but the main one goes with the main window (it is transient for
// it), so a minimise control could only hide the whole program and a zoom
// control on a fixed-size window does nothing: none of them gets either. A
// close box only where closing does what the window's own Cancel or close
// does. CustomizeWindowHint makes Qt state exactly these controls to the
// window manager (the Motif hints on X11) instead of its defaults.
//
// Some window managers read the Motif hints for the title and the frame
// but not for minimise and zoom: openbox gives every normal, dialog and
// utility window both whatever the hints say. The one window type that both
// openbox and metacity frame with a title, moving and a close box, never
// with a minimise or zoom, is the torn-off menu's, so every framed window
// but the main one also states that type (X11 only; other platforms ignore
// it). It costs the focus on showing only to a window that is not modal,
// which a floating panel already did without (as a utility window).
#include <Qt>

class QWidget;

namespace platform {

class WindowDecorations {
public:
    enum class Kind {
        Panel,          // a floating panel: above the main window, a title and a close box
        Sheet,          // a title only: the window ends through its own buttons
        ClosableSheet,  // a title and a close box that acts as the window's Cancel
        Plain,          // no frame at all
    };
    static Qt::WindowFlags flags(Kind kind);
    // Gives `window` the flags of `kind` and the window type that keeps every
    // window manager to those controls; before the window is first shown.
    static void apply(QWidget& window, Kind kind);
};

}  // namespace platform
