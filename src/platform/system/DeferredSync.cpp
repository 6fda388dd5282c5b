#include "platform/system/DeferredSync.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Syncer {
    std::mutex mutex;
    std::condition_variable work, done;
    std::deque<UniqueFd> queue;
    std::uint64_t handed = 0, synced = 0;
    bool started = false;

    void run() {
        for (;;) {
            UniqueFd fd;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return !queue.empty(); });
                fd = std::move(queue.front());
                queue.pop_front();
            }
            ::fsync(fd.get());
            fd.reset();
            const std::lock_guard lock(mutex);
            ++synced;
            done.notify_all();
        }
    }
};

Syncer* theSyncer = nullptr;

// Never destroyed: its thread may still be syncing as the program ends. A
// child made by fork has no such thread and syncs nothing of its parent's:
// it starts afresh.
Syncer& syncer() {
    static const bool made = [] {
        theSyncer = new Syncer;
        ::pthread_atfork([] { theSyncer->mutex.lock(); }, [] { theSyncer->mutex.unlock(); },
                         [] { theSyncer = new Syncer; });
        return true;
    }();
    (void)made;
    return *theSyncer;
}

}  // namespace

void DeferredSync::file(UniqueFd fd) {
    if (!fd) return;
    Syncer& s = syncer();
    const std::lock_guard lock(s.mutex);
    s.queue.push_back(std::move(fd));
    ++s.handed;
    if (!s.started) {
        std::thread([&s] { s.run(); }).detach();
        s.started = true;
    }
    s.work.notify_one();
}

void DeferredSync::folder(int folderFd) {
    // A path-only descriptor can't be synced itself: the folder is opened
    // through it.
    file(UniqueFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

void DeferredSync::waitUntilSynced() {
    Syncer& s = syncer();
    std::unique_lock lock(s.mutex);
    const std::uint64_t upTo = s.handed;
    s.done.wait(lock, [&s, upTo] { return s.synced >= upTo; });
}

}  // namespace platform
