#include "platform/qt/WindowPlacement.h"

#include <algorithm>

namespace platform {

int WindowPlacement::within(int position, int size, int low, int high) {
    // A window larger than the area keeps its start in it.
    return std::max(low, std::min(position, high - size));
}

Box WindowPlacement::beside(const Box& main, int width, int height, Side preferred, const Box& area) {
    const int leftX = main.x - kGap - width;
    const int rightX = main.right() + kGap;
    const bool fitsLeft = leftX >= area.x + kGap;
    const bool fitsRight = rightX + width <= area.right() - kGap;
    int x;
    if (preferred == Side::Left && fitsLeft) x = leftX;
    else if (preferred == Side::Right && fitsRight)
        x = rightX;
    else if (fitsLeft)
        x = leftX;
    else if (fitsRight)
        x = rightX;
    else {
        // No room on either side: against the edge where it covers less of
        // the main window, the preferred side on a tie.
        const int atLeft = within(area.x + kGap, width, area.x, area.right());
        const int atRight = within(area.right() - kGap - width, width, area.x, area.right());
        const int coverLeft = std::max(0, atLeft + width - main.x);
        const int coverRight = std::max(0, main.right() - atRight);
        const bool left = coverLeft < coverRight || (coverLeft == coverRight && preferred == Side::Left);
        x = left ? atLeft : atRight;
    }
    return {x, within(main.y, height, area.y, area.bottom()), width, height};
}

Box WindowPlacement::over(const Box& main, int width, int height, int top, const Box& area) {
    const int x = main.x + (main.width - width) / 2;
    return {within(x, width, area.x, area.right()), within(main.y + top, height, area.y, area.bottom()), width, height};
}

}  // namespace platform
