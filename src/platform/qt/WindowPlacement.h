#pragma once
// Where a companion window or a sheet stands beside or over its main window,
// by the windows' frames (title bar and borders included), always within the
// screen's available area. Plain numbers, so every case can be checked
// without a window.
#include <vector>

namespace platform {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }  // one past the last column
    int bottom() const { return y + height; }
    bool operator==(const Box&) const = default;
};

class WindowPlacement {
public:
    enum class Side { Left, Right };
    // Gap between a panel and the main window, and between a panel and the
    // edge of the available area.
    static constexpr int kGap = 3;

    // A panel of frame size `width` × `height` beside the main window's frame
    // `main`: on `preferred` side when it fits there, else on the other side
    // when it fits there, else where it covers the least of the main window.
    // Its top is level with the main window's, pulled up only as far as the
    // area's bottom needs. It never covers a window of `apart` (the other
    // panels' frames) where the area has room beside them: then it stands
    // against the main window or against one of them, wherever it covers the
    // least of the main window. Where both have room, it stands against the
    // other panel rather than against the area's edge. Over the main
    // window, it stands below the `head` pixels at the top of its frame
    // (its title bar and menu bar), as far as the area's bottom allows: the
    // menus stay within reach while it is open.
    static Box beside(const Box& main, int width, int height, Side preferred, const Box& area,
                      const std::vector<Box>& apart = {}, int head = 0);

    // Whether a panel whose frame stands at `shown` (as the window manager
    // framed it, or as a user or a wider content left it) may stay there:
    // within the area, and over no more of the other panels, then of the main
    // window, than where beside() would place it now, and over the main
    // window's `head` only where beside() would place it there too. Placing
    // again only what may not stay moves nothing needlessly.
    static bool mayStay(const Box& shown, const Box& main, Side preferred, const Box& area,
                        const std::vector<Box>& apart = {}, int head = 0);

    // A sheet of frame size `width` × `height` over the main window's frame
    // `main`: centred on it horizontally, its top `top` pixels below the
    // main window's top (the sheet hangs from the title bar), then moved
    // only as far as keeps it within the area.
    static Box over(const Box& main, int width, int height, int top, const Box& area);

private:
    static int within(int position, int size, int low, int high);
    // Whether `a` covers less of the other panels than `b`, or as much of
    // them and less of the main window.
    static bool isBetter(const Box& a, const Box& b, const Box& main, const std::vector<Box>& apart);
};

}  // namespace platform
