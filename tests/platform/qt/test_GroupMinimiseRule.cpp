// A minimise reaching a window that goes with the main window is undone only
// when that window's own control asked for it, which the window manager
// shows by focusing it first, under the pointer; the main window's own
// minimise always stands. A window shown without the main window always
// comes back.
#include "platform/qt/GroupMinimiseRule.h"

#include <gtest/gtest.h>

#include <vector>

using platform::GroupMinimiseRule;

namespace {

const int kMain = 1, kPanel = 2, kSheet = 3;

TEST(GroupMinimiseRule, UndoesOnlyTheMinimiseOfTheTransientFocusedLast) {
    struct Case {
        const char* what;
        std::vector<const void*> focus;  // windows taking the focus in turn; nullptr: left the program
        const void* minimised;
        bool goesWithMain;
        bool pointerOnIt;
        bool undo;
    };
    const Case cases[] = {
        {"panel's own control", {&kMain, &kPanel}, &kPanel, true, true, true},
        {"focus left the program before the panel heard", {&kMain, &kPanel, nullptr}, &kPanel, true, true, true},
        {"sheet's own control", {&kMain, &kSheet}, &kSheet, true, true, true},
        {"main window's control, panel iconified with it", {&kPanel, &kMain}, &kPanel, true, false, false},
        {"main window's control, then the focus left", {&kPanel, &kMain, nullptr}, &kPanel, true, false, false},
        {"main window's control, pointer passing over the panel", {&kPanel, &kMain}, &kPanel, true, true, false},
        {"main window's control under a modal sheet, which keeps the focus",
         {&kMain, &kSheet},
         &kSheet,
         true,
         false,
         false},
        {"panel focused, minimised from elsewhere", {&kPanel}, &kPanel, true, false, false},
        {"main window itself", {&kMain}, &kMain, false, true, false},
        {"another transient had the focus", {&kPanel, &kSheet}, &kPanel, true, true, false},
        {"nothing of ours ever focused", {nullptr}, &kPanel, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupMinimiseRule rule;
        for (const void* w : c.focus) rule.focusMoved(w);
        EXPECT_EQ(rule.undoMinimise(c.minimised, c.goesWithMain, c.pointerOnIt, true), c.undo);
    }
}

// The password window at start: no main window shown, so nothing would
// bring it back, however it was minimised.
TEST(GroupMinimiseRule, UndoesEveryMinimiseOfAWindowShownWithoutTheMainWindow) {
    const int kPassword = 4;
    struct Case {
        const char* what;
        std::vector<const void*> focus;
        bool pointerOnIt;
    };
    const Case cases[] = {
        {"its own control", {&kPassword}, true},
        {"the window menu or a key", {&kPassword}, false},
        {"the focus had left the program", {&kPassword, nullptr}, false},
        {"never focused", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupMinimiseRule rule;
        for (const void* w : c.focus) rule.focusMoved(w);
        EXPECT_TRUE(rule.undoMinimise(&kPassword, true, c.pointerOnIt, false));
        EXPECT_TRUE(rule.undoMinimise(&kPassword, false, c.pointerOnIt, false));
    }
}

}  // namespace
