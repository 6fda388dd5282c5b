// The switch that opens and closes a companion panel: the open flag, the
// presentation the setting names, and a panel that closes by itself.
#include "panels/PanelSwitch.h"
#include "platform/identity/HeldItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using panels::CompanionPanel;
using panels::PanelSwitch;

struct Recorder : CompanionPanel {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void showItem(const platform::HeldItem& i) override { log.push_back(name + " show " + i.name()); }
    void clear() override { log.push_back(name + " clear"); }
    void closePanel() override {
        log.push_back(name + " close");
        open = false;
        // As a real presentation does, whatever closed it.
        if (closed) closed();
    }
    bool isOpen() const override { return open; }
    std::vector<std::string>& log;
    std::string name;
    bool open = true;
    std::function<void()> closed;
};

class Switch : public ::testing::Test {
protected:
    // Opens a new recorder named after the presentation asked for.
    PanelSwitch sw{[this](bool drawer) {
                       made.push_back(std::make_unique<Recorder>(log, drawer ? "drawer" : "float"));
                       Recorder* r = made.back().get();
                       r->closed = [this, r] { sw.panelClosed(r); };
                       log.push_back(r->name + " open");
                       return r;
                   },
                   [this] { return drawerSetting; }, [this](bool open) { heard.push_back(open); }};
    std::vector<std::string> log;
    std::vector<bool> heard;
    std::vector<std::unique_ptr<Recorder>> made;
    bool drawerSetting = true;
    platform::HeldItem item = platform::HeldItem::byPath(platform::FolderItem("/tmp/shown"));
};

TEST_F(Switch, CallsReachOnlyAnOpenPanel) {
    sw.showItem(item);
    sw.clear();
    sw.close();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(sw.isOpen());
    EXPECT_EQ(sw.panel(), nullptr);

    sw.open();
    sw.showItem(item);
    sw.clear();
    sw.close();
    EXPECT_EQ(log, (std::vector<std::string>{"drawer open", "drawer show shown", "drawer clear", "drawer close"}));
    EXPECT_FALSE(sw.isOpen());
    sw.showItem(item);
    EXPECT_EQ(log.size(), 4u) << "nothing reaches a closed panel";
}

TEST_F(Switch, EachOpeningTakesThePresentationTheSettingNamesThen) {
    sw.toggle();
    drawerSetting = false;
    sw.open();  // already open: the same panel stays
    sw.toggle();
    sw.toggle();
    EXPECT_EQ(log, (std::vector<std::string>{"drawer open", "drawer close", "float open"}));
    EXPECT_TRUE(sw.isOpen());
    EXPECT_EQ(sw.panel(), made.back().get());
}

TEST_F(Switch, APanelClosedByTheUserClearsTheFlag) {
    sw.open();
    made.back()->closePanel();  // its close box
    EXPECT_FALSE(sw.isOpen());
    EXPECT_EQ(sw.panel(), nullptr);
    sw.clear();
    EXPECT_EQ(log.back(), "drawer close");
    sw.toggle();
    EXPECT_TRUE(sw.isOpen()) << "the command opens it again";
}

TEST_F(Switch, AnEarlierPanelClosingLateLeavesTheOpenOneAlone) {
    sw.open();
    Recorder* first = made.back().get();
    sw.close();
    sw.open();
    // The first presentation reports its closing once more, as a window
    // destroyed on the next turn of the event loop may.
    sw.panelClosed(first);
    EXPECT_TRUE(sw.isOpen());
    EXPECT_EQ(sw.panel(), made.back().get());
}

TEST_F(Switch, WhoeverShowsTheFlagHearsEachChangeOnceAndInOrder) {
    sw.open();
    EXPECT_EQ(log, (std::vector<std::string>{"drawer open"}));
    EXPECT_EQ(heard, (std::vector<bool>{true})) << "heard before the panel is built";
    sw.open();
    sw.close();
    sw.close();
    sw.toggle();
    made.back()->closePanel();  // its close box
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));

    // An earlier panel reporting late changes nothing anyone shows.
    sw.open();
    Recorder* second = made.back().get();
    sw.close();
    sw.open();
    sw.panelClosed(second);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true, false, true}));
    EXPECT_TRUE(sw.isOpen());
}

}  // namespace
