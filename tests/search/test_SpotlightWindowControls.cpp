// The search sheet builds the controls it always had, in the same places,
// with the same texts and first states.
#include "search/SpotlightWindow.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

TEST(SpotlightWindowControls, TheSheetHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    search::SpotlightWindow* sheet = search::SpotlightWindow::instance();
    const std::string built = widgettree::dump(sheet);
    sheet->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "SpotlightWindow.controls", built));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(SpotlightWindowControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    search::SpotlightWindow* sheet = search::SpotlightWindow::instance();
    EXPECT_EQ(textfit::faults(sheet), std::vector<std::string>{});
    sheet->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
