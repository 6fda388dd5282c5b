#pragma once
// A user's keys and pointer on the display the tests run on, as xdotool
// makes them: the X server and the window manager see them as they see a
// user's, not as events handed to the program.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <QPoint>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Runs xdotool with `args` on the display DISPLAY names, to its end.
inline void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

inline void typeKeys(const char* keys) { xdotool({"key", keys}); }

inline void movePointer(const QPoint& p) { xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y())}); }

// The first button pressed at `p` and held, as a drag starts.
inline void pressAt(const QPoint& p) {
    xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y()), "mousedown", "1"});
}

inline void release() { xdotool({"mouseup", "1"}); }

inline void clickAt(const QPoint& p) {
    xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"});
}

}  // namespace testsupport
