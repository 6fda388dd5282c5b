// The hexadecimal view builds the controls it always had, in the same
// places, with the same texts and first states.
#include "hexview/HexaContent.h"
#include "support/Fakes.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>

TEST(HexaContentControls, TheViewHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    hexview::HexaContent view;
    const std::string built = widgettree::dump(&view);
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "HexaContent.controls", built));
}
