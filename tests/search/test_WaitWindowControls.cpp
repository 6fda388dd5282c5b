// The wait window builds the controls it always had, in the same places,
// with the same texts, fonts and first states.
#include "search/WaitWindow.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>

TEST(WaitWindowControls, TheWindowHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    search::WaitWindow* wait = search::WaitWindow::instance();
    const std::string built = widgettree::dump(wait);
    wait->Close();
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "WaitWindow.controls", built));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(WaitWindowControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    search::WaitWindow* wait = search::WaitWindow::instance();
    EXPECT_EQ(textfit::faults(wait), std::vector<std::string>{});
    wait->Close();
}
