#pragma once
// Lets go of what the kernel may take long to free, on a thread of its own
// that JobReaper joins, so the window's thread never waits for it: the last
// descriptor of a deleted file of hundreds of megabytes, whose blocks are
// freed at its close, and the like.
#include "platform/programs/JobReaper.h"

#include <thread>
#include <utility>

namespace platform {

template <class T>
void letGoElsewhere(T what) {
    JobReaper::instance().adopt(std::thread([held = std::move(what)]() mutable {
        T gone = std::move(held);
        (void)gone;
    }));
}

}  // namespace platform
