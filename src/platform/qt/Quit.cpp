#include "platform/qt/Quit.h"

#include <unistd.h>
#include <cstdio>
#include <utility>

namespace platform {
namespace {
std::function<void(int)>& hook() {
    static std::function<void(int)> h;
    return h;
}
}  // namespace

void setQuitHook(std::function<void(int)> h) { hook() = std::move(h); }

void Quit(int code) {
    if (hook()) hook()(code);
    // Every file the program writes is saved atomically and closed when the
    // write ends, so nothing is pending here but buffered console output.
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace platform
