#include "support/XSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Which displays of 41-43 are taken on each look, and what the session
// makes of it: the first free one, found on which look, or none.
TEST(XSession, TakesTheFirstFreeDisplayOfTheRangeWaitingForOneToComeFree) {
    struct Case {
        const char* what;
        std::vector<std::set<int>> takenOnEachLook;  // the last stays
        int rounds;
        std::string display;
        int pauses;
    };
    const std::vector<Case> cases{
        {"the first free one", {{41}}, 5, "42", 0},
        {"one that comes free while it waits", {{41, 42, 43}, {41, 42, 43}, {41, 42}}, 5, "43", 2},
        {"none, every look", {{41, 42, 43}}, 3, "", 3},
        {"none, and no wait asked for", {{41, 42, 43}, {}}, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pauses = 0;
        auto start = [&](int n) {
            const auto& taken = c.takenOnEachLook[std::min<size_t>(size_t(pauses), c.takenOnEachLook.size() - 1)];
            return taken.count(n) ? std::string() : std::to_string(n);
        };
        EXPECT_EQ(XSession::firstFree(41, 43, c.rounds, start, [&] { ++pauses; }), c.display);
        EXPECT_EQ(pauses, c.pauses);
    }
}

// Two suites run at once on a machine whose displays are shared out: every
// display of the range may be taken by the other suite's sessions. A session
// then stands unavailable, saying why, once its wait is over; it never ends
// the test program. Once the display is given back, it is taken.
TEST(XSession, EveryDisplayOfTheRangeTakenIsSaidNotThrown) {
    if (!XSession::missingProgram("true").empty()) GTEST_SKIP() << XSession::missingProgram("true");
    // The other suite's session, on a display of the range this machine
    // gives the tests, if it names one.
    const char* given = getenv("VANTOREL_TEST_DISPLAYS");
    const std::string range = given ? given : "";
    const char* givenWait = getenv("VANTOREL_TEST_DISPLAY_WAIT");
    const std::string wait = givenWait ? givenWait : "";
    auto other = std::make_unique<XSession>("true");
    if (!other->unavailable().empty()) GTEST_SKIP() << other->unavailable();
    const std::string taken = other->display().substr(1);
    setenv("VANTOREL_TEST_DISPLAYS", (taken + "-" + taken).c_str(), 1);
    setenv("VANTOREL_TEST_DISPLAY_WAIT", "0", 1);
    {
        std::unique_ptr<XSession> refused;
        EXPECT_NO_THROW(refused = std::make_unique<XSession>("true"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->display(), "");
        EXPECT_EQ(refused->unavailable(),
                  "every display of " + taken + "-" + taken + " (VANTOREL_TEST_DISPLAYS) stayed taken for 0 s");
    }
    other.reset();
    XSession freed("true");
    EXPECT_EQ(freed.display(), ":" + taken);
    EXPECT_EQ(freed.unavailable(), "");
    for (const auto& [name, value] :
         {std::pair{"VANTOREL_TEST_DISPLAYS", range}, {"VANTOREL_TEST_DISPLAY_WAIT", wait}}) {
        if (value.empty()) unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
}

}  // namespace
