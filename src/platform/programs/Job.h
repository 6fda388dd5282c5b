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
// A work typed by its result (`run`) returns it, and the owner's thread
// receives it, moved, as the argument of its `done`: the result crosses
// between the threads here, and nowhere in the owner's code.
//
// How a function reaches the owner's thread is the owner's to say (`Post`):
// the Qt side posts it to an object's event loop (BackgroundJob).
#include "platform/system/WorkControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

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
    // What a work given to run() returns.
    template <class TypedWork>
    using ResultOf = std::invoke_result_t<TypedWork&, WorkControl&>;

    explicit Job(Post post);
    // Lets go of a run still under way; never waits for it.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Lets go of the run before, if any, then runs `work` with a fresh
    // control. An exception the work lets out is logged and ends it.
    void start(Work work, std::function<void()> returned = {});
    // Lets go of the run before, if any, then runs `work` with a fresh
    // control; what it returns is moved to the owner's thread and given to
    // `done` there, once, after everything else of the run. A run let go of
    // gives nothing: its result goes with it. A work that throws is logged
    // and ends as if it had returned `ifThrown`. Neither `work` nor `done`
    // is copied, so either may hold what only moves (a descriptor), as may
    // the result; what the work holds goes as soon as it returns.
    template <class TypedWork, class Done>
    void run(TypedWork work, Done done, ResultOf<TypedWork> ifThrown);
    // The same, a work that throws ending as if it had returned a result
    // made by default.
    template <class TypedWork, class Done>
    void run(TypedWork work, Done done) {
        run(std::move(work), std::move(done), ResultOf<TypedWork>{});
    }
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

template <class TypedWork, class Done>
void Job::run(TypedWork work, Done done, ResultOf<TypedWork> ifThrown) {
    using Result = ResultOf<TypedWork>;
    // Filled on the work's thread and emptied on the owner's, which sees it
    // only through a post, after the work has returned. Shared by the two
    // sides of the run: a run let go of frees it wherever its last side ends.
    struct Handoff {
        std::optional<TypedWork> work;
        Done done;
        Result ifThrown;
        std::optional<Result> result;
    };
    auto handoff = std::make_shared<Handoff>(
        Handoff{std::optional<TypedWork>(std::move(work)), std::move(done), std::move(ifThrown), std::nullopt});
    start(
        [handoff](WorkControl& control, const Deliver&) {
            handoff->result.emplace((*handoff->work)(control));
            handoff->work.reset();
        },
        [handoff] { handoff->done(handoff->result ? std::move(*handoff->result) : std::move(handoff->ifThrown)); });
}

}  // namespace platform
