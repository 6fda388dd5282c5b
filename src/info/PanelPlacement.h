#pragma once
// Where a floating companion panel stands beside the main window.
namespace info {

struct PanelPlacement {
    // The information panel: 3 pixels left of the main window, never nearer
    // than 3 pixels to the left edge of the screen's available area.
    static int infosLeft(int mainLeft, int panelWidth, int availableLeft) {
        const int beside = mainLeft - panelWidth - 3;
        const int edge = availableLeft + 3;
        return beside > edge ? beside : edge;
    }
};

}  // namespace info
