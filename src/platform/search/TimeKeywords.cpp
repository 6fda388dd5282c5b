/*
 * Turns a query's time values into nanoseconds since the Unix epoch for one run. The constructor
 * fixes the instant and the first weekday, and resolve reads that instant's local calendar date.
 * Relative keywords become local midnights built with mktime, which carries offsets that overflow
 * a day or month field. A date with its own zone is computed by plain arithmetic, with no local
 * zone involved. resolveAll walks the query tree and stores the result in each date comparison's
 * timeNs.
 */
#include "platform/search/TimeKeywords.h"

#include <ctime>
#include <limits>

namespace platform {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Nanoseconds since 1970 reach only the years 1678 to 2262; a date typed
// beyond either end stays after (or before) every file instead of wrapping.
std::int64_t nanoseconds(std::int64_t seconds) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // kMax / kNsPerSecond is 9223372036 seconds; one second more would overflow the
    // multiplication, so it clamps instead.
    if (seconds > kMax / kNsPerSecond) return kMax;
    if (seconds < kMin / kNsPerSecond) return kMin;
    return seconds * kNsPerSecond;
}

std::int64_t localMidnight(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;  // mktime carries days and months past their range
    tm.tm_mday = day;
    // mktime decides whether daylight saving applies on that date, so the result stays local
    // midnight across a change.
    tm.tm_isdst = -1;
    return nanoseconds(static_cast<std::int64_t>(std::mktime(&tm)));
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// algorithm), for dates that name their own zone.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so a leap day falls at a year's end; January and February
    // belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year: 1 March gives (0 + 2) / 5 = 0, and 1 January gives 1532 / 5 =
    // 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Days from 0000-03-01 are shifted so 1970-01-01 gives 0: y = 1969, era 4, yoe 369, doy 306,
    // doe 135080, and 4 * 146097 + 135080 = 719468.
    return era * 146097 + doe - 719468;
}

}  // namespace

TimeKeywords::TimeKeywords(std::chrono::system_clock::time_point now, Weekday firstDayOfWeek)
    : now_(now), firstDay_(firstDayOfWeek >= 1 && firstDayOfWeek <= 7 ? firstDayOfWeek : 1) {}

std::int64_t TimeKeywords::resolve(const TimeValue& t) const {
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now_.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(nowNs / kNsPerSecond);
    std::tm local{};
    localtime_r(&secs, &local);
    const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
    switch (t.kind) {
    case TimeValue::Kind::Now: return nowNs + std::int64_t(t.offset) * kNsPerSecond;
    // The offset may push the day past the month: the 31st plus 1 becomes day 32, which mktime
    // carries into the next month.
    case TimeValue::Kind::Today: return localMidnight(y, m, d + t.offset);
    case TimeValue::Kind::Yesterday: return localMidnight(y, m, d - 1 + t.offset);
    case TimeValue::Kind::ThisWeek: {
        const int weekday = local.tm_wday == 0 ? 7 : local.tm_wday;  // 1 Monday ... 7 Sunday
        // Days back to the week's first day: a Wednesday (3) goes back 2 with Monday first, and (3
        // - 7 + 7) % 7 = 3 with Sunday first.
        const int back = (weekday - firstDay_ + 7) % 7;
        return localMidnight(y, m, d - back + 7 * t.offset);
    }
    // In January an offset of -1 gives month 0, so tm_mon is -1, which mktime carries to December
    // of the year before.
    case TimeValue::Kind::ThisMonth: return localMidnight(y, m + t.offset, 1);
    case TimeValue::Kind::ThisYear: return localMidnight(y + t.offset, 1, 1);
    case TimeValue::Kind::Iso:
        if (t.hasZone) {
            // The zone offset is subtracted: 12:00 at +02:00 (120 minutes) is 7200 seconds
            // earlier, 10:00 UTC.
            const std::int64_t s = daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
                                   t.second - std::int64_t(t.zoneMinutes) * 60;
            return nanoseconds(s);
        } else {
            std::tm tm{};
            tm.tm_year = t.year - 1900;
            tm.tm_mon = t.month - 1;
            tm.tm_mday = t.day;
            tm.tm_hour = t.hour;
            tm.tm_min = t.minute;
            tm.tm_sec = t.second;
            tm.tm_isdst = -1;
            return nanoseconds(static_cast<std::int64_t>(std::mktime(&tm)));
        }
    }
    // Reached only for a kind the switch does not name.
    return nowNs;
}

void TimeKeywords::resolveAll(QueryNode& n) const {
    for (auto& c : n.children) resolveAll(c);
    // Only comparisons on the three date attributes get timeNs; every other node is left as it is.
    if (n.kind == QueryNode::Kind::Compare &&
        (n.attribute == QueryAttribute::ContentCreationDate || n.attribute == QueryAttribute::ContentModificationDate ||
         n.attribute == QueryAttribute::LastUsedDate))
        n.timeNs = resolve(n.time);
}

}  // namespace platform
