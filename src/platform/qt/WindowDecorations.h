#pragma once
// The one place that says which controls a window's frame offers. Every
// window but the main one goes with the main window (it is transient for
// it), so a minimise control could only hide the whole program and a zoom
// control on a fixed-size window does nothing: none of them gets either. A
// close box only where closing does what the window's own Cancel or close
// does. CustomizeWindowHint makes Qt state exactly these controls to the
// window manager (the Motif hints on X11) instead of its defaults.
#include <Qt>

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
};

}  // namespace platform
