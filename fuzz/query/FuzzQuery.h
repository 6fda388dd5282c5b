#pragma once
// Any bytes as the text of a search: the parser either refuses it with a
// sentence for the person who typed it or yields a tree, whose dates are then
// placed on a fixed clock and which is asked about one item, visible and
// invisible. Shared by the fuzz target and the replay test.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/search/QueryEvaluator.h"
#include "platform/search/QueryParser.h"
#include "platform/search/TimeKeywords.h"

namespace fuzzquery {

class FixedFacts : public platform::EntryFacts {
public:
    explicit FixedFacts(bool invisible) : invisible_(invisible) {}
    std::string_view displayName() override { return "R\xC3\xA9sum\xC3\xA9 *final*.txt"; }
    bool invisible() override { return invisible_; }
    std::optional<std::int64_t> fileSize() override { return 4096; }
    std::optional<std::int64_t> time(platform::QueryAttribute) override {
        return std::int64_t(1'700'000'000) * 1'000'000'000;
    }
    std::string_view contentType() override { return "public.plain-text"; }
    std::string_view creator() override { return ""; }
    std::optional<std::string_view> textContent() override {
        return std::string_view("Caf\xC3\xA9 notes: the quarterly report, draft 3.");
    }

private:
    bool invisible_;
};

// The year a date value names on the fixed clock below, when it names one.
inline std::optional<int> yearOf(const platform::TimeValue& t) {
    if (t.kind == platform::TimeValue::Kind::Iso) return t.year;
    if (t.kind == platform::TimeValue::Kind::ThisYear) return 2023 + t.offset;
    return std::nullopt;
}

// A date placed on the clock stays on its side of 1970, however far away.
inline void checkDates(const platform::QueryNode& n) {
    for (const auto& c : n.children) checkDates(c);
    if (n.kind != platform::QueryNode::Kind::Compare) return;
    if (n.attribute != platform::QueryAttribute::ContentCreationDate &&
        n.attribute != platform::QueryAttribute::ContentModificationDate &&
        n.attribute != platform::QueryAttribute::LastUsedDate)
        return;
    if (const auto year = yearOf(n.time)) {
        if (*year >= 1971) fuzzcheck::expect(n.timeNs > 0, "a date after 1970 stays after it");
        if (*year <= 1968) fuzzcheck::expect(n.timeNs < 0, "a date before 1970 stays before it");
    }
}

inline void parseAndAsk(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ParsedQuery parsed;
    try {
        parsed = platform::QueryParser::parse(text);
    } catch (const platform::QueryParseError& e) {
        fuzzcheck::expect(*e.what() != '\0', "a refused query says why");
        return;
    }
    // Monday, 14 November 2023, 22:13:20 UTC; weeks begin on Monday.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    platform::TimeKeywords(now, 1).resolveAll(parsed.root);
    checkDates(parsed.root);
    FixedFacts visible(false), hidden(true);
    (void)platform::QueryEvaluator::matches(parsed.root, visible);
    (void)platform::QueryEvaluator::matches(parsed.root, hidden);
}

}  // namespace fuzzquery
