#pragma once
// A parsed metadata query: "&&" and "||" nodes over attribute comparisons.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/search/TextMatch.h"

namespace platform {

enum class QueryAttribute {
    DisplayName,
    FSSize,
    TextContent,
    ContentType,
    Creator,
    ContentCreationDate,
    ContentModificationDate,
    LastUsedDate,
    FSInvisible,
};

enum class QueryOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// A "$time" value before it is placed on the clock of a run.
struct TimeValue {
    enum class Kind { Now, Today, Yesterday, ThisWeek, ThisMonth, ThisYear, Iso };
    Kind kind = Kind::Now;
    int offset = 0;  // "$time.today(-2)": two days back; whole units of the kind
    // Kind::Iso: the broken-down date and time, and whether it named its zone.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasZone = false;
    int zoneMinutes = 0;  // east of UTC
};

struct QueryNode {
    enum class Kind { And, Or, Compare };
    Kind kind = Kind::Compare;
    std::vector<QueryNode> children;  // And, Or: two or more

    // Compare.
    QueryAttribute attribute = QueryAttribute::DisplayName;
    QueryOp op = QueryOp::Equal;
    TextPattern pattern;      // names, types, creators, content
    std::int64_t number = 0;  // FSSize: bytes; FSInvisible: 0 or 1
    TimeValue time;           // the dates
    std::int64_t timeNs = 0;  // the dates, once placed on a run's clock

    // How much it costs to decide: 0 the name, 1 a stat, 2 the type (the
    // file's first bytes), 3 the content. "&&" and "||" test their cheap
    // operands first.
    int cost = 0;
};

}  // namespace platform
