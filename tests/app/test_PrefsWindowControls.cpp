// The preferences sheet builds the controls it always had, in the same
// places, with the same texts and first states.
#include "app/App.h"
#include "app/PrefsWindow.h"
#include "support/Fakes.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>

TEST(PrefsWindowControls, TheSheetHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    app::App app;
    app::PrefsWindow sheet(nullptr);
    // The font menu lists the fonts of this machine.
    const std::string built = widgettree::dump(&sheet, {"FontMenu"});
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "PrefsWindow.controls", built));
}
