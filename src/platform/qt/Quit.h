#pragma once
// Quitting ends the process at once with the given code: nothing of the
// calling operation may run after it. Tests install a hook that throws, so
// the operation is cut short just as it would be, and the test goes on.
#include <functional>

namespace platform {

[[noreturn]] void Quit(int code = 0);

// The hook must not return (it throws); nullptr restores the real exit.
void setQuitHook(std::function<void(int)> hook);

// What the test hooks throw.
struct QuitRequested {
    int code;
};

}  // namespace platform
