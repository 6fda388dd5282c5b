// The download window builds the controls it always had, in the same
// places, with the same texts and first states.
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>

TEST(UpdateWindowControls, TheWindowHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    update::UpdateWindow window("v2.0.0", "3 January 2012");
    // The running version's text holds this build's date.
    const std::string built = widgettree::dump(&window, {"VersTxt"});
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "UpdateWindow.controls", built));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(UpdateWindowControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    update::UpdateWindow window("v2.0.0", "3 January 2012");
    EXPECT_EQ(textfit::faults(&window), std::vector<std::string>{});
}
