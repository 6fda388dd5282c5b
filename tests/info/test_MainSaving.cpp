// The panel's saves, made off the owner's thread one after another: each is
// reported back on the owner's thread, in the order asked, with the item as
// the save left it.
#include "info/MainSaving.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "info/HiddenListCarrier.h"
#include "support/CoreTestSupport.h"
#include "support/PostedCalls.h"
#include "support/ScratchFolder.h"

using info::MainChanges;
using info::MainSaving;
using testsupport::ScratchFolder;

namespace {

// The owner's thread: what they hand back runs here.
using Owner = testsupport::PostedCalls;

}  // namespace

TEST(MainSaving, SavesAskedTogetherAreMadeInOrderAndReportedOnTheOwnersThread) {
    ScratchFolder tmp;
    ASSERT_TRUE(coretest::writeFile(tmp / "a", "x"));
    ASSERT_TRUE(coretest::writeFile(tmp / "b", "x"));
    ASSERT_TRUE(coretest::writeFile(tmp / ".hidden", "first\n"));
    Owner owner;
    MainSaving saving([&owner](std::function<void()> fn) { owner.post(std::move(fn)); });
    std::vector<std::string> reported;
    bool onOwnersThread = true;
    // The user hides a and renames b before either is made; then shows a
    // again from what the panel shows once both are reported.
    auto ask = [&](const std::string& name, auto change) {
        platform::HeldItem held = platform::HeldItem::byPath(platform::FolderItem(tmp / name));
        const MainChanges shown = info::ItemChanger::current(held);
        MainChanges wanted = shown;
        change(wanted);
        saving.save(std::move(held), shown, wanted, false, [&](MainSaving::Saved s) {
            onOwnersThread = onOwnersThread && std::this_thread::get_id() == owner.id;
            reported.push_back(s.held.name() + (s.report.ok() ? "" : ": " + s.report.message()));
        });
    };
    ask("a", [](MainChanges& c) { c.hidden = true; });
    ask("b", [](MainChanges& c) { c.name = "b2"; });
    EXPECT_TRUE(saving.busy());
    while (saving.busy()) owner.runOne();
    ask("a", [](MainChanges& c) { c.hidden = false; });
    while (saving.busy()) owner.runOne();
    info::HiddenListCarrier::waitUntilCarried();
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "b2", "a"}));
    EXPECT_TRUE(onOwnersThread);
    EXPECT_EQ(coretest::readFile(tmp / ".hidden"), "first\n");
    EXPECT_EQ(coretest::readFile(tmp / "b2"), "x");
}
