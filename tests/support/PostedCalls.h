#pragma once
// A thread's queue of calls posted from others, run one at a time when that
// thread asks: what work hands back to its owner (the window's thread) runs
// where and when the test or bench says.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

struct PostedCalls {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;
    const std::thread::id id = std::this_thread::get_id();

    void post(std::function<void()> fn) {
        const std::lock_guard lock(mutex);
        queue.push_back(std::move(fn));
        posted.notify_one();
    }
    // Waits for the next call and runs it on this thread.
    void runOne() {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex);
            posted.wait(lock, [this] { return !queue.empty(); });
            fn = std::move(queue.front());
            queue.pop_front();
        }
        fn();
    }
};

}  // namespace testsupport
