// Which field the Edit items act on as the keyboard moves between the main
// window, a floating panel and other windows.
#include "app/EditFieldChoice.h"

#include <gtest/gtest.h>

#include <functional>

using app::EditFieldChoice;
using Window = EditFieldChoice::Window;

namespace {

// Each case runs its focus steps on a fresh EditFieldChoice and checks the field it picks. The
// three ints serve only as distinct addresses standing for fields.
TEST(EditFieldChoice, AFloatingPanelsFieldStaysTheEditFieldWhileTheMenuBarIsReached) {
    const int panelField = 0, sheetField = 0, mainField = 0;
    struct Case {
        const char* what;
        std::function<void(EditFieldChoice&)> steps;
        const void* expected;
    } cases[] = {
        {"the focused field", [&](EditFieldChoice& c) { c.focusMoved(&sheetField, Window::Other); }, &sheetField},
        {"from a panel's field to the main window's menu bar",
         [&](EditFieldChoice& c) {
             // A panel's field followed by the main window with no field keeps the panel's field,
             // as reaching the menu bar does.
             c.focusMoved(&panelField, Window::FloatingPanel);
             c.focusMoved(nullptr, Window::Main);
         },
         &panelField},
        {"then a press in the main window",
         [&](EditFieldChoice& c) {
             c.focusMoved(&panelField, Window::FloatingPanel);
             c.focusMoved(nullptr, Window::Main);
             // A press in the main window drops the kept field.
             c.mainWindowPressed();
         },
         nullptr},
        {"then a field of the main window",
         [&](EditFieldChoice& c) {
             c.focusMoved(&panelField, Window::FloatingPanel);
             // A field of the main window replaces the panel's field.
             c.focusMoved(&mainField, Window::Main);
         },
         &mainField},
        {"from a panel's field to a sheet",
         [&](EditFieldChoice& c) {
             c.focusMoved(&panelField, Window::FloatingPanel);
             // Passing through another window drops the panel's field, and coming back to the main
             // window does not restore it.
             c.focusMoved(nullptr, Window::Other);
             c.focusMoved(nullptr, Window::Main);
         },
         nullptr},
        {"from a sheet's field to the main window",
         [&](EditFieldChoice& c) {
             c.focusMoved(&sheetField, Window::Other);
             // Only a floating panel's field is kept this way; a sheet's field is not.
             c.focusMoved(nullptr, Window::Main);
         },
         nullptr},
        {"the panel closed meanwhile",
         [&](EditFieldChoice& c) {
             c.focusMoved(&panelField, Window::FloatingPanel);
             c.focusMoved(nullptr, Window::Main);
             // A forgotten field is no longer returned.
             c.forget(&panelField);
         },
         nullptr},
        {"back in the panel's field",
         [&](EditFieldChoice& c) {
             c.focusMoved(&panelField, Window::FloatingPanel);
             c.focusMoved(nullptr, Window::Main);
             // Coming back to the panel picks its field again.
             c.focusMoved(&panelField, Window::FloatingPanel);
         },
         &panelField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFieldChoice choice;
        c.steps(choice);
        EXPECT_EQ(choice.field(), c.expected);
    }
}

}  // namespace
