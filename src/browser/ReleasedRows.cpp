#include "browser/ReleasedRows.h"

#include "platform/system/FreedMemory.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace browser {

namespace releasedRows {
namespace {

// Below this, freeing the rows takes less than a millisecond.
constexpr std::size_t kOffThread = 4096;

struct Pending {
    std::mutex m;
    std::condition_variable done;
    int running = 0;
};

Pending& pending() {
    // Never destroyed: a release may still run while the program exits.
    static auto* p = new Pending;
    return *p;
}

}  // namespace

void release(std::vector<TreeNodePtr> rows) {
    if (rows.size() < kOffThread) return;
    Pending& p = pending();
    {
        std::lock_guard<std::mutex> lock(p.m);
        ++p.running;
    }
    // The nodes hold nothing of the window: text, path, identity and their
    // own children, all freed by atomic counts wherever they are freed.
    std::thread([rows = std::move(rows), &p]() mutable {
        rows.clear();
        rows.shrink_to_fit();
        platform::giveBackFreedMemory();
        std::lock_guard<std::mutex> lock(p.m);
        --p.running;
        p.done.notify_all();
    }).detach();
}

void waitForReleases() {
    Pending& p = pending();
    std::unique_lock<std::mutex> lock(p.m);
    p.done.wait(lock, [&p] { return p.running == 0; });
}

}  // namespace releasedRows

}  // namespace browser
