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

// Whether `rows` with everything below them come to kOffThread rows: a few
// roots can hold a big folder's rows, or a search's million.
bool many(const std::vector<TreeNodePtr>& rows) {
    std::size_t n = 0;
    std::vector<const std::vector<TreeNodePtr>*> todo{&rows};
    while (!todo.empty()) {
        const std::vector<TreeNodePtr>* level = todo.back();
        todo.pop_back();
        n += level->size();
        if (n >= kOffThread) return true;
        for (const TreeNodePtr& r : *level)
            if (!r->children.empty()) todo.push_back(&r->children);
    }
    return false;
}

}  // namespace

void release(std::vector<TreeNodePtr> rows) {
    if (!many(rows)) return;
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
