// The Unix details window builds the controls it always had, in the same
// places, and they follow the window as the person resizes it: the text
// area takes the room, Close keeps to the bottom right corner.
#include "info/MoreWindow.h"
#include "panels/PanelHost.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>
#include <QMainWindow>

namespace {

// The window shown over a main window, as the panel opens it.
class MoreWindowControls : public ::testing::Test {
protected:
    MoreWindowControls() { w.show(); }
    TestDesktop desktop;
    QMainWindow main;
    panels::PanelHost host = [this] {
        panels::PanelHost h;
        h.window = &main;
        return h;
    }();
    info::MoreWindow w{host, nullptr, &main};
};

}  // namespace

TEST_F(MoreWindowControls, TheWindowHoldsItsControlsWhereTheyAlwaysWereAtEverySize) {
    std::string built = widgettree::dump(&w);
    w.resize(520, 400);
    built += widgettree::dump(&w);
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "MoreWindow.controls", built));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control, at the first size and a larger one.
TEST_F(MoreWindowControls, EveryTextFitsItsPlace) {
    EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
    w.resize(520, 400);
    EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
}
