#pragma once
// One long piece of work run on a thread of its own, for an owner that lives
// on another thread (the window's) and must never wait for it.
//
// The work gets the run's WorkControl (the stop request and the progress)
// and a way to hand results to the owner's thread; when it returns, the
// owner's `returned` runs there, after everything the work handed over.
// The owner may let go of a run at any moment (a newer request, a Cancel,
// its own destruction): the stop is asked, nothing the run hands over
// afterwards runs, and its thread is joined by JobReaper once the work
// reaches its next stopping point, never by the owner. The work's state is
// shared by the run and its thread, so a run let go touches nothing freed.
//
// How a function reaches the owner's thread is the owner's to say (`Post`):
// the Qt side posts it to an object's event loop (BackgroundJob).
#include "platform/system/WorkControl.h"

#include <functional>
#include <memory>
#include <thread>

namespace platform {

class Job {
public:
    // Carries a function to the owner's thread, to run there later. Called
    // on the work's thread, and only while the owner holds the run.
    using Post = std::function<void(std::function<void()>)>;
    // Given to the work: hands a function to the owner's thread, where it
    // runs unless the owner has let go of the run by then.
    using Deliver = std::function<void(std::function<void()>)>;
    using Work = std::function<void(WorkControl&, const Deliver&)>;

    explicit Job(Post post);
    // Lets go of a run still under way; never waits for it.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Lets go of the run before, if any, then runs `work` with a fresh
    // control. An exception the work lets out is logged and ends it.
    void start(Work work, std::function<void()> returned = {});
    // Started, and neither returned to the owner nor let go.
    bool running() const { return running_; }
    // The last run's control; a fresh one before the first run.
    WorkControl& control();
    const WorkControl& control() const;
    void requestStop() { control().requestStop(); }
    // Asks the run to stop and forgets it: what it hands over from now on,
    // `returned` included, is dropped. Never waits.
    void release();
    // Waits for the current run's work to return; what it handed over still
    // comes through `Post`. For the program's end and for tests: a window's
    // thread does not call it.
    void wait();

private:
    struct Run;
    void settle(const std::shared_ptr<Run>& run, std::function<void()> returned);

    Post post_;
    std::shared_ptr<Run> run_;
    std::thread thread_;
    bool running_ = false;
};

}  // namespace platform
