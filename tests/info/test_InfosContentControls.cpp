// The information panel builds the controls it always had, in the same
// places, with the same texts and first states, in both presentations.
#include "info/InfosContent.h"
#include "panels/PanelHost.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>

TEST(InfosContentControls, ThePanelHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "drawer");
        info::InfosContent panel(panels::PanelHost{}, floating);
        const std::string built = widgettree::dump(&panel);
        const std::string file = floating ? "InfosContentFloating.controls" : "InfosContentDrawer.controls";
        EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, file, built));
    }
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control, in both presentations.
TEST(InfosContentControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "drawer");
        info::InfosContent panel(panels::PanelHost{}, floating);
        EXPECT_EQ(textfit::faults(&panel), std::vector<std::string>{});
        // The widest values an item shows in those places.
        panel.TypeInfos->setText("Volume (fuse.exfat)");
        panel.CreationDate->setText("Wed, May 31, 2026, at 23:59");
        panel.ModifDate->setText("Wed, May 31, 2026, at 23:59");
        panel.FileSize->setText("2047.99 Gb used on 2047.99 Gb");
        EXPECT_EQ(textfit::faults(&panel), std::vector<std::string>{}) << "with values";
    }
}
