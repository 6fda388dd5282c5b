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

bool compareText(const QueryNode& n, std::string_view value) {
    switch (n.op) {
    case QueryOp::Equal: return n.pattern.matchesWhole(value);
    case QueryOp::NotEqual: return !n.pattern.matchesWhole(value);
    default: {
        std::string folded;
        foldText(value, n.pattern.options(), folded);
        return ordered<std::string_view>(n.op, folded, n.pattern.literal());
    }
    }
}

bool compare(const QueryNode& n, EntryFacts& f) {
    switch (n.attribute) {
    case QueryAttribute::DisplayName: return compareText(n, f.displayName());
    case QueryAttribute::ContentType: return compareText(n, f.contentType());
    case QueryAttribute::Creator: {
        // A document that names no creator answers no creator question,
        // not even "!=": there is nothing to compare.
        std::string_view c = f.creator();
        return !c.empty() && compareText(n, c);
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
        const bool found = n.pattern.matchesWords(*text);
        return n.op == QueryOp::NotEqual ? !found : found;
    }
    }
    return false;
}

}  // namespace

bool QueryEvaluator::matches(const QueryNode& n, EntryFacts& f) {
    switch (n.kind) {
    case QueryNode::Kind::And:
        for (const auto& c : n.children)
            if (!matches(c, f)) return false;
        return true;
    case QueryNode::Kind::Or:
        for (const auto& c : n.children)
            if (matches(c, f)) return true;
        return false;
    case QueryNode::Kind::Compare: return compare(n, f);
    }
    return false;
}

}  // namespace platform
