/*
 * Joins handed-over threads on one worker thread, started by the first adopt(). adopt() queues a
 * thread and wakes the worker; run() joins them in arrival order outside the lock. The destructor
 * sets ending_ and waits until the queue is drained.
 */
#include "platform/programs/JobReaper.h"

namespace platform {

JobReaper& JobReaper::instance() {
    static JobReaper reaper;
    return reaper;
}

void JobReaper::adopt(std::thread thread) {
    if (!thread.joinable()) return;
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
    if (!reaper_.joinable()) reaper_ = std::thread([this] { run(); });
    wake_.notify_one();
}

std::size_t JobReaper::pending() const {
    std::lock_guard lock(mutex_);
    return threads_.size() + joining_;
}

void JobReaper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !threads_.empty(); });
        // The wait only ends with an empty queue once ending_ is set, so queued threads are still
        // joined before the worker stops.
        if (threads_.empty()) return;
        std::thread t = std::move(threads_.front());
        threads_.pop_front();
        // Keeps pending() counting the thread while it is out of the queue but not yet joined.
        ++joining_;
        // One at a time, outside the lock, so adopt() never waits for a work.
        lock.unlock();
        t.join();
        lock.lock();
        --joining_;
    }
}

JobReaper::~JobReaper() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        wake_.notify_one();
    }
    if (reaper_.joinable()) reaper_.join();
}

}  // namespace platform
