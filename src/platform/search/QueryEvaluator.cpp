#include "platform/search/QueryEvaluator.h"

namespace platform {

namespace {

template <typename T>
bool ordered(QueryOp op, const T& a, const T& b) {
    switch (op) {
    case QueryOp::Equal: return a == b;
    case QueryOp::NotEqual: return a != b;
    case QueryOp::Less: return a < b;
    case QueryOp::Greater: return a > b;
    case QueryOp::LessEqual: return a <= b;
    case QueryOp::GreaterEqual: return a >= b;
    }
    return false;
}

// One item's texts folded for each set of modifiers the query uses, so a
// query of many tests on the name folds the name once, not once a test.
class Folds {
public:
    std::string_view get(QueryAttribute a, std::string_view raw, MatchOptions o) {
        if (!o.caseInsensitive && !o.diacriticInsensitive) return raw;
        const int slot = (a == QueryAttribute::DisplayName   ? 0
                          : a == QueryAttribute::ContentType ? 1
                                                             : 2) *
                             3 +
                         (o.caseInsensitive ? 1 : 0) + (o.diacriticInsensitive ? 2 : 0) - 1;
        if (!have_[slot]) {
            have_[slot] = true;
            foldText(raw, o, text_[slot]);
        }
        return text_[slot];
    }

private:
    bool have_[9] = {};
    std::string text_[9];
};

struct Context {
    EntryFacts& facts;
    Folds folds;
};

bool compareText(const QueryNode& n, Context& c, std::string_view value) {
    const std::string_view folded = c.folds.get(n.attribute, value, n.pattern.options());
    switch (n.op) {
    case QueryOp::Equal: return n.pattern.matchesWholeFolded(folded);
    case QueryOp::NotEqual: return !n.pattern.matchesWholeFolded(folded);
    default: return ordered<std::string_view>(n.op, folded, n.pattern.literal());
    }
}

bool compare(const QueryNode& n, Context& c) {
    EntryFacts& f = c.facts;
    switch (n.attribute) {
    case QueryAttribute::DisplayName: return compareText(n, c, f.displayName());
    case QueryAttribute::ContentType: return compareText(n, c, f.contentType());
    case QueryAttribute::Creator: {
        // A document that names no creator answers no creator question,
        // not even "!=": there is nothing to compare.
        std::string_view v = f.creator();
        return !v.empty() && compareText(n, c, v);
    }
    case QueryAttribute::FSInvisible: return ordered<std::int64_t>(n.op, f.invisible() ? 1 : 0, n.number);
    case QueryAttribute::FSSize: {
        auto size = f.fileSize();
        return size && ordered(n.op, *size, n.number);
    }
    case QueryAttribute::ContentCreationDate:
    case QueryAttribute::ContentModificationDate:
    case QueryAttribute::LastUsedDate: {
        auto t = f.time(n.attribute);
        return t && ordered(n.op, *t, n.timeNs);
    }
    case QueryAttribute::TextContent: {
        auto text = f.textContent();
        if (!text) return false;
        // A document is folded afresh for each test: keeping a megabyte per
        // set of modifiers is not worth it for the few content tests a
        // query holds.
        const bool found = n.pattern.matchesWords(*text);
        return n.op == QueryOp::NotEqual ? !found : found;
    }
    }
    return false;
}

bool matchesIn(const QueryNode& n, Context& c) {
    switch (n.kind) {
    case QueryNode::Kind::And:
        for (const auto& child : n.children)
            if (!matchesIn(child, c)) return false;
        return true;
    case QueryNode::Kind::Or:
        for (const auto& child : n.children)
            if (matchesIn(child, c)) return true;
        return false;
    case QueryNode::Kind::Compare: return compare(n, c);
    }
    return false;
}

}  // namespace

bool QueryEvaluator::matches(const QueryNode& n, EntryFacts& f) {
    Context c{f, {}};
    return matchesIn(n, c);
}

}  // namespace platform
