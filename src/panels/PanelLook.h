#pragma once
// What tells one companion panel from the other to whoever frames it: the
// name its frames are known by, the floating window's title, and the side
// of the main window it stands on, as a drawer and as a floating window
// alike.
#include "platform/qt/WindowPlacement.h"

#include <QString>

namespace panels {

struct PanelLook {
    // The frames' object names begin with it: "Infos" names the drawer
    // InfosWindowDrawer and the floating window InfosWindowFloat.
    QString name;
    QString title;
    platform::WindowPlacement::Side side = platform::WindowPlacement::Side::Right;
};

}  // namespace panels
