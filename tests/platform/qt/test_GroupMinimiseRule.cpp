// A minimise reaching a window that goes with the main window is undone only
// when that window's own control asked for it, which the window manager
// shows by focusing it first, the pointer on its frame; the main window's
// own minimise always stands, wherever the pointer rests, and so does one
// the program asked for after its main window. A window shown without the main window always
// comes back.
#include "platform/qt/GroupMinimiseRule.h"

#include <gtest/gtest.h>

#include <vector>

using platform::GroupMinimiseRule;
using Pointer = GroupMinimiseRule::Pointer;

namespace {

const int kMain = 1, kPanel = 2, kSheet = 3;

TEST(GroupMinimiseRule, UndoesOnlyTheMinimiseOfTheTransientFocusedLast) {
    struct Case {
        const char* what;
        std::vector<const void*> focus;  // windows taking the focus in turn; nullptr: left the program
        const void* minimised;
        bool goesWithMain;
        Pointer pointer;
        bool undo;
    };
    const Case cases[] = {
        {"panel's own control", {&kMain, &kPanel}, &kPanel, true, Pointer::OnFrame, true},
        {"focus left the program before the panel heard",
         {&kMain, &kPanel, nullptr},
         &kPanel,
         true,
         Pointer::OnFrame,
         true},
        {"sheet's own control", {&kMain, &kSheet}, &kSheet, true, Pointer::OnFrame, true},
        {"main window's control, panel iconified with it", {&kPanel, &kMain}, &kPanel, true, Pointer::Elsewhere, false},
        {"main window's control, then the focus left",
         {&kPanel, &kMain, nullptr},
         &kPanel,
         true,
         Pointer::Elsewhere,
         false},
        {"main window's control, pointer passing over the panel",
         {&kPanel, &kMain},
         &kPanel,
         true,
         Pointer::OnFrame,
         false},
        {"main window's control under a modal sheet, which keeps the focus",
         {&kMain, &kSheet},
         &kSheet,
         true,
         Pointer::Elsewhere,
         false},
        {"main window's window menu or key, pointer resting over the panel that has the keyboard",
         {&kMain, &kPanel},
         &kPanel,
         true,
         Pointer::OverContent,
         false},
        {"main window's window menu or key, pointer resting over the sheet that has the keyboard",
         {&kMain, &kSheet},
         &kSheet,
         true,
         Pointer::OverContent,
         false},
        {"panel focused, minimised from elsewhere", {&kPanel}, &kPanel, true, Pointer::Elsewhere, false},
        {"main window itself", {&kMain}, &kMain, false, Pointer::OnFrame, false},
        {"another transient had the focus", {&kPanel, &kSheet}, &kPanel, true, Pointer::OnFrame, false},
        {"nothing of ours ever focused", {nullptr}, &kPanel, true, Pointer::OnFrame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupMinimiseRule rule;
        for (const void* w : c.focus) rule.focusMoved(w);
        EXPECT_EQ(rule.undoMinimise(c.minimised, c.goesWithMain, c.pointer, true), c.undo);
    }
}

// A sheet a window manager left on the screen when its main window went is
// iconified by the program: that minimise stands, even with the pointer on
// the sheet's frame and the sheet focused last; the next one reaching the
// sheet is the user's again.
TEST(GroupMinimiseRule, KeepsTheMinimiseTheProgramAskedForAfterTheMainWindow) {
    GroupMinimiseRule rule;
    rule.focusMoved(&kMain);
    rule.focusMoved(&kSheet);
    rule.followedMain(&kSheet);
    EXPECT_FALSE(rule.undoMinimise(&kSheet, true, Pointer::OnFrame, true)) << "the program's own iconify undone";
    EXPECT_TRUE(rule.undoMinimise(&kSheet, true, Pointer::OnFrame, true)) << "the sheet's own control stands";
}

// The password window at start: no main window shown, so nothing would
// bring it back, however it was minimised.
TEST(GroupMinimiseRule, UndoesEveryMinimiseOfAWindowShownWithoutTheMainWindow) {
    const int kPassword = 4;
    struct Case {
        const char* what;
        std::vector<const void*> focus;
        Pointer pointer;
    };
    const Case cases[] = {
        {"its own control", {&kPassword}, Pointer::OnFrame},
        {"the window menu or a key", {&kPassword}, Pointer::Elsewhere},
        {"a key, the pointer resting over it", {&kPassword}, Pointer::OverContent},
        {"the focus had left the program", {&kPassword, nullptr}, Pointer::Elsewhere},
        {"never focused", {}, Pointer::Elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupMinimiseRule rule;
        for (const void* w : c.focus) rule.focusMoved(w);
        EXPECT_TRUE(rule.undoMinimise(&kPassword, true, c.pointer, false));
        EXPECT_TRUE(rule.undoMinimise(&kPassword, false, c.pointer, false));
    }
}

}  // namespace
