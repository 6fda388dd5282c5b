#pragma once
// What a long piece of file work shares with whoever waits for it: a stop
// request, read by the work between two items, and how far it has come, read
// by the one showing the progress. Both sides may be on different threads;
// nothing here blocks. A work given no control simply runs to its end.
#include <atomic>
#include <cstdint>

namespace platform {

class WorkControl {
public:
    // Asks the work to stop at the next item; what is done stays done.
    void requestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }

    // Items (or bytes) done so far, and the total when the work knows it (0: unknown).
    void advance(std::uint64_t n = 1) { done_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    void setTotal(std::uint64_t total) { total_.store(total, std::memory_order_relaxed); }
    std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }

    // The same, for a work that may have been given no control.
    static bool stopped(const WorkControl* c) { return c && c->stopRequested(); }
    static void advance(WorkControl* c, std::uint64_t n = 1) {
        if (c) c->advance(n);
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace platform
