#pragma once
// Where the thread of a work nobody waits for any more goes to be joined.
// A job let go while its work still runs (a stop asked, its answer no
// longer wanted) must not make its owner wait for the work's next stopping
// point, nor leave a thread nobody joins: the thread is handed here, and a
// thread of the reaper's own joins it once the work returns. At the
// program's end the reaper joins what is left, so no work outlives the
// process's static objects. Jobs are let go of while the program runs (the
// windows that own them go before main returns), never from a static
// object's destructor, which may run after the reaper's.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

class JobReaper {
public:
    // The program's one reaper.
    static JobReaper& instance();

    // Takes `thread` over and joins it on the reaper's thread. Never waits.
    void adopt(std::thread thread);
    // Threads handed over and not joined yet.
    std::size_t pending() const;

    JobReaper(const JobReaper&) = delete;
    JobReaper& operator=(const JobReaper&) = delete;
    // Joins every thread handed over, waiting for their works.
    ~JobReaper();

private:
    JobReaper() = default;
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::thread> threads_;
    std::size_t joining_ = 0;
    bool ending_ = false;
    // Started with the first thread handed over.
    std::thread reaper_;
};

}  // namespace platform
