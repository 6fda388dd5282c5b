#pragma once
// Runs a search's long work on a worker thread while the window thread
// keeps painting. Nothing else the person does reaches the program
// meanwhile: the caller shows the modal wait window first, and the work
// hands its result back only when it is done, so the caller's steps keep
// their order. The wait window shows the counts and turns Escape or its
// close box into a stop request on the search's WorkControl.
#include <functional>

#include "platform/search/SearchWalk.h"
#include "platform/system/WorkControl.h"

namespace search {

class WaitWindow;

class SearchRunner {
public:
    // Returns when `work` has finished; an exception it threw is thrown
    // again here, on the window thread. With a wait window: `progress` is
    // shown on it every tenth of a second, and a stop asked for on it is
    // asked of `stop`, which the work is expected to honour.
    static void run(std::function<void()> work, WaitWindow* wait = nullptr, platform::WorkControl* stop = nullptr,
                    const platform::SearchProgress* progress = nullptr);

    // Tests only: called on the worker thread before the work, so a test can
    // act on the wait window at a known point of the run. Null: nothing.
    static void setWorkerStartHook(std::function<void()> hook);
};

}  // namespace search
