#pragma once
// Places a window beside or over its main window by the windows' frames, as
// the window manager draws them, within the screen's available area. A
// window not shown yet has no frame: it is taken to get one like the main
// window's.
#include "platform/qt/WindowPlacement.h"

class QWidget;

namespace platform {

class WindowFrames {
public:
    static void placeBeside(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred);
    static void placeOver(QWidget* sheet, const QWidget* main);
};

}  // namespace platform
