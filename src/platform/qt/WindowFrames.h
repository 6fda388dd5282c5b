#pragma once
// Places a window beside or over its main window by the windows' frames, as
// the window manager draws them, within the screen's available area. A
// window not shown yet has no frame: it is taken to get one like a framed
// window of its kind, else like the main window's.
#include "platform/qt/WindowPlacement.h"

#include <vector>

class QWidget;

namespace platform {

class WindowFrames {
public:
    // Beside `main`, apart from the windows of `apart` (the other panels).
    static void placeBeside(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred,
                            const std::vector<const QWidget*>& apart = {});
    // Once the window manager has framed the panel (its frame may differ
    // from the one it was placed for), or its content widened it: placed
    // again only where its frame may not stay (WindowPlacement::mayStay), so
    // a panel placed right does not move. True when it was moved.
    static bool placeAgainUnlessItMayStay(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred,
                                          const std::vector<const QWidget*>& apart = {});
    static void placeOver(QWidget* sheet, const QWidget* main);
};

}  // namespace platform
