// A job's work runs off the owner's thread; what it hands over, and its end,
// come to the owner's thread in order; an owner that lets go of a run never
// waits for it, and hears nothing more from it. The owner's thread is played
// by the test's, running what is posted to it from a queue.
#include "platform/programs/Job.h"
#include "platform/programs/JobReaper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The owner's event loop.
class OwnerQueue {
public:
    platform::Job::Post post() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex_);
            ++posted_;
            queue_.push_back(std::move(fn));
            wake_.notify_all();
        };
    }
    // Runs what comes until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }
    // Runs what is queued now.
    void runPending() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }
    int posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    int posted_ = 0;
};

void waitForReaper() {
    while (platform::JobReaper::instance().pending() != 0) std::this_thread::yield();
}

TEST(Job, HandsEverythingToTheOwnersThreadInOrderAndEndsLast) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    const std::thread::id ownerThread = std::this_thread::get_id();
    std::vector<std::string> heard;
    std::thread::id workThread;
    bool returned = false;
    job.start(
        [&workThread](platform::WorkControl& control, const platform::Job::Deliver& deliver) {
            workThread = std::this_thread::get_id();
            control.setTotal(3);
            for (int i = 0; i < 3; ++i) control.advance();
            deliver([] {});
        },
        [&] { returned = true; });
    EXPECT_TRUE(job.running());
    job.wait();
    EXPECT_NE(workThread, ownerThread);
    EXPECT_EQ(job.control().done(), 3u);
    EXPECT_EQ(job.control().total(), 3u);
    EXPECT_TRUE(job.running()) << "running until its end has reached the owner";
    owner.runUntil([&] { return returned; });
    EXPECT_FALSE(job.running());

    // Results and their order, on the owner's thread.
    returned = false;
    job.start(
        [&heard, ownerThread](platform::WorkControl&, const platform::Job::Deliver& deliver) {
            for (int i = 0; i < 5; ++i)
                deliver([&heard, i, ownerThread] {
                    EXPECT_EQ(std::this_thread::get_id(), ownerThread);
                    heard.push_back(std::to_string(i));
                });
        },
        [&] {
            heard.push_back("end");
            returned = true;
        });
    owner.runUntil([&] { return returned; });
    EXPECT_EQ(heard, (std::vector<std::string>{"0", "1", "2", "3", "4", "end"}));
    waitForReaper();
}

TEST(Job, AStopRequestReachesTheWork) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    std::promise<void> started;
    bool returned = false;
    std::uint64_t rounds = 0;
    job.start(
        [&](platform::WorkControl& control, const platform::Job::Deliver&) {
            started.set_value();
            while (!control.stopRequested()) {
                control.advance();
                std::this_thread::yield();
            }
        },
        [&] {
            rounds = job.control().done();
            returned = true;
        });
    started.get_future().wait();
    job.requestStop();
    owner.runUntil([&] { return returned; });
    EXPECT_TRUE(job.control().stopRequested());
    EXPECT_FALSE(job.running());
    EXPECT_EQ(rounds, job.control().done());
}

// The owner goes (or lets go) while its work is stuck in a step that does not
// look at the stop request: it must not wait, and what the work hands over
// afterwards, its end included, must not run. The work is let on only once
// the destructor has returned: a destructor that waited would never return.
TEST(Job, LettingGoOfARunningWorkNeverWaitsForIt) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "released");
        OwnerQueue owner;
        auto job = std::make_unique<platform::Job>(owner.post());
        std::promise<void> started, letOn;
        std::shared_future<void> letOnLater = letOn.get_future().share();
        auto state = std::make_shared<int>(0);
        std::weak_ptr<int> stateSeen = state;
        bool ran = false;
        job->start(
            [&started, letOnLater, state](platform::WorkControl& control, const platform::Job::Deliver& deliver) {
                started.set_value();
                letOnLater.wait();
                *state = control.stopRequested() ? 1 : 2;
                deliver([] { ADD_FAILURE() << "delivered after the owner let go"; });
            },
            [&ran] { ran = true; });
        state.reset();
        started.get_future().wait();
        if (destroy) {
            job.reset();
        } else {
            job->release();
            EXPECT_FALSE(job->running());
        }
        letOn.set_value();
        waitForReaper();
        // The work saw the stop, and its state went with its thread.
        EXPECT_TRUE(stateSeen.expired());
        owner.runPending();
        EXPECT_EQ(owner.posted(), 0);
        EXPECT_FALSE(ran);
    }
}

TEST(Job, AStartLetsGoOfTheRunBefore) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    std::promise<void> letOn;
    std::shared_future<void> letOnLater = letOn.get_future().share();
    bool firstRan = false, secondRan = false;
    job.start([letOnLater](platform::WorkControl&, const platform::Job::Deliver&) { letOnLater.wait(); },
              [&] { firstRan = true; });
    platform::WorkControl& first = job.control();
    job.start([](platform::WorkControl&, const platform::Job::Deliver&) {}, [&] { secondRan = true; });
    EXPECT_TRUE(first.stopRequested());
    EXPECT_FALSE(job.control().stopRequested()) << "each run has its own control";
    owner.runUntil([&] { return secondRan; });
    letOn.set_value();
    waitForReaper();
    owner.runPending();
    EXPECT_FALSE(firstRan);
}

TEST(Job, AWorkThatThrowsStillEnds) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    bool returned = false;
    job.start([](platform::WorkControl&, const platform::Job::Deliver&) { throw std::runtime_error("broken"); },
              [&] { returned = true; });
    owner.runUntil([&] { return returned; });
    EXPECT_FALSE(job.running());
}

// A result that only moves, and that counts the copies of it still alive:
// a result dropped with its run must not stay behind.
struct Answer {
    std::unique_ptr<std::string> text;
    std::shared_ptr<int> alive;
};

TEST(Job, ATypedWorkHandsItsResultToTheOwnersThreadOnceAndByMove) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    const std::thread::id ownerThread = std::this_thread::get_id();
    std::thread::id workThread;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldSeen = held;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> aliveSeen = alive;
    int calls = 0;
    std::string heard;
    bool runningInDone = true;
    // The work and the answer both hold what only moves: neither is copied.
    job.run(
        [&workThread, only = std::make_unique<std::string>("made"), held = std::move(held),
         alive = std::move(alive)](platform::WorkControl& control) mutable {
            workThread = std::this_thread::get_id();
            control.advance(2);
            return Answer{std::move(only), std::move(alive)};
        },
        [&, suffix = std::make_unique<std::string>(" here")](Answer answer) {
            ++calls;
            EXPECT_EQ(std::this_thread::get_id(), ownerThread);
            runningInDone = job.running();
            ASSERT_TRUE(answer.text);
            heard = *answer.text + *suffix;
        });
    job.wait();
    EXPECT_NE(workThread, ownerThread);
    EXPECT_TRUE(heldSeen.expired()) << "what the work held goes as soon as it returns";
    EXPECT_EQ(calls, 0) << "only the owner's thread takes the result";
    owner.runUntil([&] { return calls > 0; });
    owner.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(heard, "made here");
    EXPECT_FALSE(runningInDone) << "the run is over when its result arrives";
    EXPECT_EQ(job.control().done(), 2u);
    EXPECT_TRUE(aliveSeen.expired()) << "the result was moved to the owner, not kept";
}

// A stop asked is the work's to answer: it returns what it made, and that
// still comes to the owner.
TEST(Job, ATypedWorkAskedToStopStillHandsWhatItMade) {
    OwnerQueue owner;
    platform::Job job(owner.post());
    std::promise<void> started;
    std::optional<std::uint64_t> heard;
    job.run(
        [&started](platform::WorkControl& control) {
            started.set_value();
            std::uint64_t rounds = 0;
            while (!control.stopRequested()) {
                ++rounds;
                std::this_thread::yield();
            }
            return rounds;
        },
        [&heard](std::uint64_t rounds) { heard = rounds; });
    started.get_future().wait();
    job.requestStop();
    owner.runUntil([&] { return heard.has_value(); });
    EXPECT_FALSE(job.running());
}

// The owner lets go of the run while its work is stuck (destroyed, released,
// or replaced by a newer run): it never waits, the result is never handed
// over, and the result and the work's state go with the work's thread.
TEST(Job, ATypedRunLetGoOfHandsNothing) {
    enum class LetGo { Destroyed, Released, Replaced };
    for (const LetGo how : {LetGo::Destroyed, LetGo::Released, LetGo::Replaced}) {
        SCOPED_TRACE(how == LetGo::Destroyed ? "destroyed" : how == LetGo::Released ? "released" : "replaced");
        OwnerQueue owner;
        auto job = std::make_unique<platform::Job>(owner.post());
        std::promise<void> started, letOn;
        std::shared_future<void> letOnLater = letOn.get_future().share();
        auto alive = std::make_shared<int>(0);
        std::weak_ptr<int> aliveSeen = alive;
        bool sawStop = false;
        int calls = 0;
        job->run(
            [&started, &sawStop, letOnLater, alive = std::move(alive)](platform::WorkControl& control) {
                started.set_value();
                letOnLater.wait();
                sawStop = control.stopRequested();
                return Answer{std::make_unique<std::string>("late"), alive};
            },
            [&calls](Answer) { ++calls; });
        started.get_future().wait();
        bool newerHeard = false;
        switch (how) {
        case LetGo::Destroyed: job.reset(); break;
        case LetGo::Released:
            job->release();
            EXPECT_FALSE(job->running());
            break;
        case LetGo::Replaced:
            job->run([](platform::WorkControl&) { return 7; },
                     [&newerHeard](int n) {
                         EXPECT_EQ(n, 7);
                         newerHeard = true;
                     });
            owner.runUntil([&] { return newerHeard; });
            break;
        }
        letOn.set_value();
        waitForReaper();
        owner.runPending();
        EXPECT_TRUE(sawStop);
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(aliveSeen.expired()) << "the result of a run let go of stays behind";
    }
}

// A work that throws still ends; the owner hears the result it named for
// that case, or one made by default.
TEST(Job, ATypedWorkThatThrowsEndsWithTheResultNamedForIt) {
    enum class Outcome { Done, Stopped };
    OwnerQueue owner;
    platform::Job job(owner.post());
    std::optional<Outcome> named;
    job.run([](platform::WorkControl&) -> Outcome { throw std::runtime_error("broken"); },
            [&named](Outcome o) { named = o; }, Outcome::Stopped);
    owner.runUntil([&] { return named.has_value(); });
    EXPECT_EQ(*named, Outcome::Stopped);
    EXPECT_FALSE(job.running());

    std::optional<std::string> byDefault;
    job.run([](platform::WorkControl&) -> std::string { throw std::runtime_error("broken"); },
            [&byDefault](std::string s) { byDefault = std::move(s); });
    owner.runUntil([&] { return byDefault.has_value(); });
    EXPECT_EQ(*byDefault, "");
}

}  // namespace
