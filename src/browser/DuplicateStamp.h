#pragma once
// The date and time a duplicate's name carries: the day of the year (local
// time, 1 to 366) and the tick count (sixtieths of a second since the
// system started, 32 bits).
#include <cstdint>
#include <functional>

namespace browser {

class DuplicateStamp {
public:
    static int dayOfYear();
    static std::uint32_t ticks();

    // Tests fix the clock; nullptr restores the system's.
    static void setSource(std::function<int()> day, std::function<std::uint32_t()> ticks);
};

}  // namespace browser
