// The About box and the password window build the controls they always had,
// in the same places, with the same texts, fonts, inks and first states.
#include "app/AboutWindow.h"
#include "app/PaswdWindow.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>

TEST(AppWindowControls, TheAboutBoxHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    app::AboutWindow* about = app::AboutWindow::instance();
    // The version's text holds this build's date.
    const std::string built = widgettree::dump(about, {"Version"});
    about->close();
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "AboutWindow.controls", built));
}

TEST(AppWindowControls, ThePasswordWindowHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    const std::string built = widgettree::dump(app::PaswdWindow::instance());
    app::PaswdWindow::destroy();
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "PaswdWindow.controls", built));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(AppWindowControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    app::AboutWindow* about = app::AboutWindow::instance();
    EXPECT_EQ(textfit::faults(about), std::vector<std::string>{}) << "About";
    about->close();
    EXPECT_EQ(textfit::faults(app::PaswdWindow::instance()), std::vector<std::string>{}) << "password";
    app::PaswdWindow::destroy();
}
