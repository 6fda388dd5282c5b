#include "platform/qt/WindowPlacement.h"

#include <algorithm>

namespace platform {

int WindowPlacement::within(int position, int size, int low, int high) {
    // A window larger than the area keeps its start in it.
    return std::max(low, std::min(position, high - size));
}

namespace {

long long overlap(const Box& a, const Box& b) {
    const long long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Box WindowPlacement::beside(const Box& main, int width, int height, Side preferred, const Box& area,
                            const std::vector<Box>& apart, int head) {
    const Box heading{main.x, main.y, main.width, head};
    // Kept within the area, a gap from its sides where the area is wide
    // enough, and below the main window's title and menus where it would
    // cover them.
    const auto place = [&](int x, int y) {
        const int inGap = within(x, width, area.x + kGap, area.right() - kGap);
        const int placedX = within(inGap, width, area.x, area.right());
        if (overlap(Box{placedX, y, width, height}, heading) > 0) y = heading.bottom();
        return Box{placedX, within(y, height, area.y, area.bottom()), width, height};
    };
    const int leftX = main.x - kGap - width;
    const int rightX = main.right() + kGap;
    const bool fitsLeft = leftX >= area.x + kGap;
    const bool fitsRight = rightX + width <= area.right() - kGap;
    const bool left = preferred == Side::Left;
    // In the order of preference: beside the main window, then against each
    // other panel (so the panels stand together beside the main window),
    // then against the area's edges (the preferred one first).
    std::vector<Box> candidates;
    if (left ? fitsLeft : fitsRight) candidates.push_back(place(left ? leftX : rightX, main.y));
    if (left ? fitsRight : fitsLeft) candidates.push_back(place(left ? rightX : leftX, main.y));
    for (const Box& other : apart) {
        const int leftOf = other.x - kGap - width;
        const int rightOf = other.right() + kGap;
        candidates.push_back(place(left ? leftOf : rightOf, other.y));
        candidates.push_back(place(left ? rightOf : leftOf, other.y));
        candidates.push_back(place(other.x, other.bottom() + kGap));
        candidates.push_back(place(other.x, other.y - kGap - height));
    }
    candidates.push_back(place(left ? area.x : area.right() - width, main.y));
    candidates.push_back(place(left ? area.right() - width : area.x, main.y));
    // Apart from the other panels first, then over as little of the main
    // window as can be, then the earliest.
    const Box* best = nullptr;
    for (const Box& c : candidates)
        if (!best || isBetter(c, *best, main, apart)) best = &c;
    return *best;
}

bool WindowPlacement::isBetter(const Box& a, const Box& b, const Box& main, const std::vector<Box>& apart) {
    long long aApart = 0, bApart = 0;
    for (const Box& other : apart) {
        aApart += overlap(a, other);
        bApart += overlap(b, other);
    }
    return aApart != bApart ? aApart < bApart : overlap(a, main) < overlap(b, main);
}

bool WindowPlacement::mayStay(const Box& shown, const Box& main, Side preferred, const Box& area,
                              const std::vector<Box>& apart, int head) {
    const bool inArea =
        shown.x >= area.x && shown.right() <= area.right() && shown.y >= area.y && shown.bottom() <= area.bottom();
    const Box placed = beside(main, shown.width, shown.height, preferred, area, apart, head);
    const bool placedInArea =
        placed.x >= area.x && placed.right() <= area.right() && placed.y >= area.y && placed.bottom() <= area.bottom();
    if (!inArea && placedInArea) return false;
    const Box heading{main.x, main.y, main.width, head};
    if (overlap(shown, heading) > 0 && overlap(placed, heading) == 0) return false;
    return !isBetter(placed, shown, main, apart);
}

Box WindowPlacement::over(const Box& main, int width, int height, int top, const Box& area) {
    const int x = main.x + (main.width - width) / 2;
    return {within(x, width, area.x, area.right()), within(main.y + top, height, area.y, area.bottom()), width, height};
}

}  // namespace platform
