// Where a panel stands beside its main window and a sheet over it, by the
// windows' frames, within the screen's available area.
#include "platform/qt/WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using platform::Box;
using platform::WindowPlacement;
using Side = WindowPlacement::Side;

namespace {

TEST(WindowPlacement, APanelStandsBesideTheMainWindowWithinTheScreen) {
    const Box screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        Box main;
        int width, height;
        Side side;
        Box area;
        Box expected;
    } cases[] = {
        {"room on the preferred right", {20, 0, 400, 495}, 496, 315, Side::Right, {0, 0, 922, 800}, {423, 0, 496, 315}},
        {"room on the preferred left", {600, 40, 402, 595}, 321, 522, Side::Left, screen, {276, 40, 321, 522}},
        // The main window near the left edge: the information panel goes to
        // its right rather than over its menus, toolbar and tree.
        {"no room left, room right", {38, 50, 402, 595}, 321, 522, Side::Left, screen, {443, 50, 321, 522}},
        {"no room right, room left", {700, 50, 402, 595}, 498, 342, Side::Right, screen, {199, 50, 498, 342}},
        // No room on either side: over as little of the main window as the
        // screen allows.
        {"no room, the right covers less",
         {20, 0, 400, 495},
         496,
         315,
         Side::Right,
         {0, 0, 900, 800},
         {401, 0, 496, 315}},
        {"no room, the left covers less",
         {480, 0, 400, 495},
         496,
         315,
         Side::Right,
         {0, 0, 900, 800},
         {3, 0, 496, 315}},
        {"no room, a tie keeps the preferred side",
         {439, 102, 402, 595},
         498,
         342,
         Side::Right,
         screen,
         {779, 102, 498, 342}},
        {"pulled up to the area's bottom", {600, 700, 402, 100}, 321, 400, Side::Left, screen, {276, 400, 321, 400}},
        {"kept below a panel at the top",
         {600, 0, 402, 595},
         321,
         522,
         Side::Left,
         {0, 30, 1280, 770},
         {276, 30, 321, 522}},
        {"a second screen, room on the right only",
         {1400, 50, 402, 595},
         321,
         522,
         Side::Left,
         {1280, 0, 1280, 800},
         {1805, 50, 321, 522}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Box b = WindowPlacement::beside(c.main, c.width, c.height, c.side, c.area);
        EXPECT_EQ(b.x, c.expected.x);
        EXPECT_EQ(b.y, c.expected.y);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_GE(b.x, c.area.x);
        EXPECT_LE(b.right(), c.area.right());
    }
}

// The second floating panel opens while the first stands: with no room
// beside the main window both went to the same edge, one over the other.
TEST(WindowPlacement, APanelStandsApartFromTheOtherPanel) {
    const Box screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        Box main;
        int width, height;
        Side side;
        Box area;
        std::vector<Box> apart;
        Box expected;
    } cases[] = {
        {"no room beside the main window: the other edge",
         {20, 40, 1240, 700},
         498,
         342,
         Side::Left,
         screen,
         {{3, 40, 321, 522}},
         {779, 40, 498, 342}},
        {"no room at either edge either: under the other panel",
         {0, 0, 900, 700},
         500,
         300,
         Side::Right,
         {0, 0, 900, 800},
         {{3, 0, 500, 300}},
         {3, 303, 500, 300}},
        {"the preferred side taken by the other panel: the other side",
         {600, 50, 402, 595},
         200,
         342,
         Side::Left,
         screen,
         {{276, 50, 321, 522}},
         {1005, 50, 200, 342}},
        // Both panels on the main window's right: the second stands against
        // the first, as they stand against the main window, not at the
        // screen's edge.
        {"room beside the other panel: against it",
         {38, 50, 402, 595},
         498,
         342,
         Side::Right,
         screen,
         {{443, 50, 321, 522}},
         {767, 50, 498, 342}},
        {"the other panel moved away: the preferred side",
         {600, 50, 402, 595},
         321,
         522,
         Side::Left,
         screen,
         {{1100, 600, 100, 100}},
         {276, 50, 321, 522}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Box b = WindowPlacement::beside(c.main, c.width, c.height, c.side, c.area, c.apart);
        EXPECT_EQ(b, c.expected) << b.x << "," << b.y;
        for (const Box& other : c.apart) {
            const bool apart =
                b.right() <= other.x || other.right() <= b.x || b.bottom() <= other.y || other.bottom() <= b.y;
            EXPECT_TRUE(apart);
        }
    }
}

// A panel placed for the frame it was expected to get, then framed by the
// window manager (a wider border, a lower title bar) or widened by its
// content: it moves only where that frame may not stay.
TEST(WindowPlacement, AFramedPanelMovesOnlyWhereItsFrameMayNotStay) {
    const Box screen{0, 0, 1280, 800};
    const Box main{33, 51, 370, 594};
    const std::vector<Box> infos{{406, 51, 329, 529}};
    struct Case {
        const char* what;
        Box shown;
        std::vector<Box> apart;
        bool mayStay;
    } cases[] = {
        {"framed as expected", {738, 51, 506, 349}, infos, true},
        // A title bar 2 px lower than the main window's: as apart, as
        // little over the main window; moving it would only make it jump.
        {"a lower title bar", {738, 53, 506, 349}, infos, true},
        {"a border wider than expected, over the other panel", {733, 51, 506, 349}, infos, false},
        {"a border wider than expected, over the main window", {402, 51, 329, 529}, {}, false},
        {"widened past the screen's edge", {738, 51, 545, 349}, infos, false},
        // No place is apart: the least overlap stays.
        {"no room anywhere, the least overlap", {771, 51, 506, 349}, {{446, 51, 329, 529}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::mayStay(c.shown, main, Side::Right, screen, c.apart), c.mayStay);
    }
}

// With no room beside the main window the panel stood level with its top,
// over its title bar and menu bar: the menus could not be reached while it
// was open. Over the main window, it stands below them.
TEST(WindowPlacement, APanelOverTheMainWindowLeavesItsTitleAndMenusFree) {
    const Box screen{0, 0, 1280, 800};
    const int head = 52;  // title bar and menu bar
    struct Case {
        const char* what;
        Box main;
        int width, height;
        Side side;
        Box area;
        Box expected;
    } cases[] = {
        {"no room on either side", {0, 0, 1280, 700}, 321, 522, Side::Left, screen, {3, 52, 321, 522}},
        {"no room, the right covers less",
         {20, 0, 400, 495},
         496,
         315,
         Side::Right,
         {0, 0, 900, 800},
         {401, 52, 496, 315}},
        {"room beside it: level with its top", {600, 40, 402, 595}, 321, 522, Side::Left, screen, {276, 40, 321, 522}},
        {"a main window lower on the screen",
         {0, 400, 1280, 400},
         321,
         300,
         Side::Left,
         {0, 0, 1280, 800},
         {3, 452, 321, 300}},
        // No room below the menus for all of it: the area's bottom wins.
        {"taller than the room below the menus", {0, 100, 1280, 700}, 321, 700, Side::Left, screen, {3, 100, 321, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Box b = WindowPlacement::beside(c.main, c.width, c.height, c.side, c.area, {}, head);
        EXPECT_EQ(b, c.expected) << b.x << "," << b.y;
    }

    // Framed over the menus where it could stand below them: placed again.
    const Box wide{0, 0, 1280, 700};
    EXPECT_FALSE(WindowPlacement::mayStay({3, 0, 321, 522}, wide, Side::Left, screen, {}, head));
    EXPECT_TRUE(WindowPlacement::mayStay({3, 52, 321, 522}, wide, Side::Left, screen, {}, head));
    EXPECT_TRUE(WindowPlacement::mayStay({3, 60, 321, 522}, wide, Side::Left, screen, {}, head))
        << "a lower title bar than expected, below the menus all the same";
}

TEST(WindowPlacement, ASheetStandsOverItsWindowWithinTheScreen) {
    const Box screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        Box main;
        int width, height, top;
        Box area;
        Box expected;
    } cases[] = {
        {"centred under the title bar", {440, 102, 402, 595}, 501, 340, 22, screen, {391, 124, 501, 340}},
        {"narrower than the window", {440, 102, 402, 595}, 300, 200, 22, screen, {491, 124, 300, 200}},
        // Wider than a window near the left edge: it stays on the screen,
        // covering the window from its left edge on.
        {"near the left edge", {38, 50, 402, 595}, 501, 340, 22, screen, {0, 72, 501, 340}},
        {"near the right edge", {1000, 50, 280, 595}, 660, 460, 22, screen, {620, 72, 660, 460}},
        {"near the bottom", {440, 600, 402, 200}, 501, 340, 22, screen, {391, 460, 501, 340}},
        {"taller than the area", {440, 10, 402, 595}, 501, 900, 22, screen, {391, 0, 501, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::over(c.main, c.width, c.height, c.top, c.area), c.expected);
    }
}

}  // namespace
