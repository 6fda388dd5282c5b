/*
 * Gives the day of the year and the tick count for a duplicate's name from the system clock,
 * unless setSource has installed sources, which each call tries first.
 */
#include "browser/DuplicateStamp.h"

#include <ctime>

namespace browser {

namespace {
std::function<int()>& daySource() {
    static std::function<int()> f;
    return f;
}
std::function<std::uint32_t()>& tickSource() {
    static std::function<std::uint32_t()> f;
    return f;
}
}  // namespace

int DuplicateStamp::dayOfYear() {
    if (daySource()) return daySource()();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_yday counts from 0, so 1 January gives 1.
    return local.tm_yday + 1;
}

std::uint32_t DuplicateStamp::ticks() {
    if (tickSource()) return tickSource()();
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds become sixtieths: 2 s and 500000000 ns give 120 + 30 = 150; the cast
    // keeps only the low 32 bits, so the count wraps.
    const std::uint64_t t = std::uint64_t(ts.tv_sec) * 60 + std::uint64_t(ts.tv_nsec) * 60 / 1000000000;
    return std::uint32_t(t);
}

void DuplicateStamp::setSource(std::function<int()> day, std::function<std::uint32_t()> ticks) {
    daySource() = std::move(day);
    tickSource() = std::move(ticks);
}

}  // namespace browser
