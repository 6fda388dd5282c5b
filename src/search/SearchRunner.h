#pragma once
// Runs a search's long work on a worker thread while the window thread
// keeps painting. Nothing the person does reaches the program meanwhile:
// the caller shows a modal window first, and the work hands its result
// back only when it is done, so the caller's steps keep their order.
#include <functional>

class SearchRunner {
public:
    // Returns when `work` has finished; an exception it threw is thrown
    // again here, on the window thread.
    static void run(std::function<void()> work);
};
