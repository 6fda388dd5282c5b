#pragma once
// Places the "$time" values of a query on the clock of one run, in the local
// time zone: "today" is local midnight, "this_week" the last midnight that
// began the locale's first day of the week.
#include <chrono>
#include <cstdint>

#include "platform/search/QueryNode.h"

namespace platform {

// 1 Monday ... 7 Sunday, as ISO 8601 and Qt number the days.
using Weekday = int;

class TimeKeywords {
public:
    TimeKeywords(std::chrono::system_clock::time_point now, Weekday firstDayOfWeek);
    // Nanoseconds since the Unix epoch.
    std::int64_t resolve(const TimeValue& t) const;
    // Every date comparison of the tree.
    void resolveAll(QueryNode& root) const;

private:
    std::chrono::system_clock::time_point now_;
    Weekday firstDay_;
};

}  // namespace platform
