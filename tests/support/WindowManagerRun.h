#pragma once
// The main of a test program that looks at what a real window manager makes
// of our windows: its tests run on an X display of their own, with the
// window manager `--window-manager=<program>` names (openbox by default)
// started there and managing windows.
#include "support/EventWait.h"
#include "support/XLookups.h"
#include "support/XSession.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace testsupport {

// Runs the tests; `skip` says, for each test to read, why they cannot take
// place here (the window manager is not installed, or another suite holds
// every display of the range), or is empty. Not started: said, not failed.
inline int runUnderWindowManager(int argc, char** argv, std::string& skip) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string windowManager = "openbox";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--window-manager=", 0) == 0) windowManager = a.substr(strlen("--window-manager="));
    }
    skip = XSession::missingProgram(windowManager);
    if (!skip.empty()) return RUN_ALL_TESTS();
    XSession session(windowManager);
    skip = session.unavailable();
    if (!skip.empty()) return RUN_ALL_TESTS();
    QApplication qtApp(argc, argv);
    if (!waitFor([&] { return !property(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }, 30000)) {
        fprintf(stderr, "%s did not start on %s\n", windowManager.c_str(), session.display().c_str());
        return 1;
    }
    // kwin names itself the window manager before it manages windows.
    settle(500);
    return RUN_ALL_TESTS();
}

}  // namespace testsupport
