#include "platform/programs/Job.h"

#include "platform/programs/JobReaper.h"
#include "platform/system/DebugLog.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace platform {

struct Job::Run {
    WorkControl control;
    // Guards `post`: the owner clears it when it lets go, so the work never
    // posts to an owner that is going or gone.
    std::mutex mutex;
    Post post;
    // Read and written on the owner's thread only: a function handed over
    // runs only while its run is still the owner's.
    bool current = true;
    std::atomic<bool> workReturned{false};

    void deliver(const std::shared_ptr<Run>& self, std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!post) return;
        post([self, fn = std::move(fn)] {
            if (self->current) fn();
        });
    }
};

Job::Job(Post post) : post_(std::move(post)), run_(std::make_shared<Run>()) {}

Job::~Job() { release(); }

WorkControl& Job::control() { return run_->control; }
const WorkControl& Job::control() const { return run_->control; }

void Job::start(Work work, std::function<void()> returned) {
    release();
    auto run = std::make_shared<Run>();
    run->post = post_;
    run_ = run;
    running_ = true;
    thread_ = std::thread([this, run, work = std::move(work), returned = std::move(returned)]() mutable {
        const Deliver deliver = [run](std::function<void()> fn) { run->deliver(run, std::move(fn)); };
        try {
            work(run->control, deliver);
        } catch (const std::exception& e) {
            debugLog("Job", e.what());
        } catch (...) {
            debugLog("Job", "an exception of no standard type");
        }
        run->workReturned.store(true);
        // `this` is touched only on the owner's thread, and only while the
        // run is current: the owner lets go of it before it goes.
        run->deliver(run, [this, run, returned = std::move(returned)]() mutable { settle(run, std::move(returned)); });
    });
}

void Job::settle(const std::shared_ptr<Run>& run, std::function<void()> returned) {
    // The work has returned and handed over its last function: its thread
    // is ending, the join is not a wait for the work.
    if (thread_.joinable()) thread_.join();
    running_ = false;
    run->current = false;
    if (returned) returned();
}

void Job::release() {
    const std::shared_ptr<Run> run = run_;
    run->control.requestStop();
    {
        std::lock_guard lock(run->mutex);
        run->post = nullptr;
    }
    run->current = false;
    if (thread_.joinable()) {
        if (run->workReturned.load()) thread_.join();
        else
            JobReaper::instance().adopt(std::move(thread_));
    }
    running_ = false;
}

void Job::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
