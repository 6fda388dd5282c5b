/*
 * Parses query text by recursive descent into a QueryNode tree, following orExpr, then andExpr,
 * then operand, then comparison, value and check, so "&&" binds tighter than "||". Each "&&" or
 * "||" node takes the highest cost among its operands and stable-sorts them, cheapest first.
 * Parser keeps the text, a read position, and a flag that records whether any invisibility test
 * appeared, which run copies into the result. Each error throws QueryParseError with a message
 * that quotes up to 20 characters of the text at the point of failure.
 */
#include "platform/search/QueryParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace platform {

namespace {

// Two names may map to one attribute, such as the display name and the file-system name.
struct AttributeName {
    const char* name;
    QueryAttribute attribute;
};

// Searched linearly by exact, case-sensitive name.
constexpr AttributeName kAttributes[] = {
    {"kMDItemDisplayName", QueryAttribute::DisplayName},
    {"kMDItemFSName", QueryAttribute::DisplayName},
    {"kMDItemFSSize", QueryAttribute::FSSize},
    {"kMDItemTextContent", QueryAttribute::TextContent},
    {"kMDItemContentType", QueryAttribute::ContentType},
    {"kMDItemCreator", QueryAttribute::Creator},
    {"kMDItemContentCreationDate", QueryAttribute::ContentCreationDate},
    {"kMDItemFSCreationDate", QueryAttribute::ContentCreationDate},
    {"kMDItemContentModificationDate", QueryAttribute::ContentModificationDate},
    {"kMDItemFSContentChangeDate", QueryAttribute::ContentModificationDate},
    {"kMDItemLastUsedDate", QueryAttribute::LastUsedDate},
    {"kMDItemFSInvisible", QueryAttribute::FSInvisible},
};

// Deeper nesting than any sheet can build; the bound keeps a typed text
// from exhausting the stack.
constexpr int kMaxDepth = 100;

// The grades follow QueryNode's cost scale; the creator needs the file read just as content does.
int costOf(QueryAttribute a) {
    switch (a) {
    case QueryAttribute::DisplayName:
    case QueryAttribute::FSInvisible: return 0;
    case QueryAttribute::FSSize:
    case QueryAttribute::ContentCreationDate:
    case QueryAttribute::ContentModificationDate:
    case QueryAttribute::LastUsedDate: return 1;
    case QueryAttribute::ContentType: return 2;
    case QueryAttribute::Creator:
    case QueryAttribute::TextContent: return 3;
    }
    // Reached only for a value outside the enumeration, which is then graded most costly.
    return 3;
}

bool isDate(QueryAttribute a) {
    return a == QueryAttribute::ContentCreationDate || a == QueryAttribute::ContentModificationDate ||
           a == QueryAttribute::LastUsedDate;
}

// Used only to quote the operator in error messages.
const char* opText(QueryOp op) {
    switch (op) {
    case QueryOp::Equal: return "=";
    case QueryOp::NotEqual: return "!=";
    case QueryOp::Less: return "<";
    case QueryOp::Greater: return ">";
    case QueryOp::LessEqual: return "<=";
    case QueryOp::GreaterEqual: return ">=";
    }
    return "=";
}

// A value as read: its text with escapes removed, and the literal runs
// between unescaped stars.
struct RawValue {
    std::string text;
    // Starts with one empty run, and each unescaped star opens a new one: "a*b" gives {"a","b"},
    // and "*" gives {"",""}.
    std::vector<std::string> segments{std::string()};
    // Date, size and invisibility values reject any value with a star.
    bool anyStar = false;
    // Set only by the letters after a quoted value.
    MatchOptions options;
};

std::optional<std::int64_t> wholeNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // More than 19 characters is rejected before conversion; std::from_chars also reports an
    // overflow of int64.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole trimmed text must be consumed: "12kb" fails, a leading "-" is accepted, and a
    // leading "+" is not.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reads exactly count ASCII digits from at, and fails when they run past the end of s.
bool digitsAt(std::string_view s, size_t at, size_t count, int& out) {
    if (at + count > s.size()) return false;
    out = 0;
    for (size_t k = at; k < at + count; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        out = out * 10 + (s[k] - '0');
    }
    return true;
}

// Accepts YYYY-MM-DD, optionally followed by "T" or a space and HH:MM, then an optional :SS, then
// an optional "Z" or a ±HH[:]MM zone.
std::optional<TimeValue> isoDate(std::string_view s) {
    TimeValue t;
    t.kind = TimeValue::Kind::Iso;
    if (!digitsAt(s, 0, 4, t.year) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, t.month) || s[7] != '-' ||
        !digitsAt(s, 8, 2, t.day))
        return std::nullopt;
    // Only ranges are checked: month 1 to 12 and day 1 to 31, whatever the month.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return std::nullopt;
    size_t i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
        if (!digitsAt(s, i + 1, 2, t.hour) || i + 3 >= s.size() || s[i + 3] != ':' || !digitsAt(s, i + 4, 2, t.minute))
            return std::nullopt;
        i += 6;
        if (i < s.size() && s[i] == ':') {
            if (!digitsAt(s, i + 1, 2, t.second)) return std::nullopt;
            i += 3;
        }
        // A second of 60 is let through.
        if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
        if (i < s.size() && s[i] == 'Z') {
            t.hasZone = true;
            ++i;
        } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            int hh = 0, mm = 0;
            if (!digitsAt(s, i + 1, 2, hh)) return std::nullopt;
            size_t j = i + 3;
            // The colon in the zone is optional, so "+0530" and "+05:30" both give 330 minutes.
            if (j < s.size() && s[j] == ':') ++j;
            if (!digitsAt(s, j, 2, mm)) return std::nullopt;
            t.hasZone = true;
            // The sign applies to hours and minutes together: "-05:00" gives -300.
            t.zoneMinutes = (s[i] == '-' ? -1 : 1) * (hh * 60 + mm);
            i = j + 2;
        }
    }
    // Anything left over, such as a second zone or trailing text, rejects the date.
    if (i != s.size()) return std::nullopt;
    return t;
}

// Handles "$time.name" or "$time.name(arg)", both after trimming spaces; any other text is tried
// as an ISO date.
std::optional<TimeValue> timeValue(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    constexpr std::string_view kPrefix = "$time.";
    if (s.substr(0, kPrefix.size()) != kPrefix) return isoDate(s);
    s.remove_prefix(kPrefix.size());
    std::string_view name = s, arg;
    bool hasArg = false;
    if (size_t open = s.find('('); open != std::string_view::npos) {
        // The closing parenthesis must be the last character, so "$time.today(-2)x" is rejected.
        if (s.back() != ')') return std::nullopt;
        name = s.substr(0, open);
        arg = s.substr(open + 1, s.size() - open - 2);
        hasArg = true;
    }
    struct Name {
        std::string_view text;
        TimeValue::Kind kind;
    };
    static constexpr Name kNames[] = {
        {"now", TimeValue::Kind::Now},
        {"today", TimeValue::Kind::Today},
        {"yesterday", TimeValue::Kind::Yesterday},
        {"this_week", TimeValue::Kind::ThisWeek},
        {"this_month", TimeValue::Kind::ThisMonth},
        {"this_year", TimeValue::Kind::ThisYear},
        {"iso", TimeValue::Kind::Iso},
    };
    for (const auto& n : kNames) {
        if (n.text != name) continue;
        // "$time.iso" needs a parenthesized date, and its argument is parsed like a bare ISO date.
        if (n.kind == TimeValue::Kind::Iso) return hasArg ? isoDate(arg) : std::nullopt;
        TimeValue t;
        t.kind = n.kind;
        if (hasArg) {
            auto off = wholeNumber(arg);
            // "$time.today(-2)" gives Today with an offset of -2; an offset outside ±100000 is
            // rejected.
            if (!off || *off < -100000 || *off > 100000) return std::nullopt;
            t.offset = static_cast<int>(*off);
        }
        return t;
    }
    // An unknown word after "$time." is not a date.
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // The entry point: empty text, or text left over after a complete expression, is an error, and
    // a stray ")" gets its own message.
    ParsedQuery run() {
        ParsedQuery out;
        skipSpace();
        if (pos_ >= s_.size()) throw QueryParseError("The search text is empty.");
        out.root = orExpr(0);
        skipSpace();
        if (pos_ < s_.size()) {
            if (s_[pos_] == ')') throw QueryParseError("The parentheses do not match: a \")\" closes nothing.");
            fail("\"&&\" or \"||\" was expected");
        }
        out.namesInvisibility = namesInvisibility_;
        return out;
    }

private:
    // Shows up to 20 characters from the failure point, or says the failure is at the end of the
    // text.
    [[noreturn]] void fail(const std::string& what) {
        std::string near(s_.substr(pos_, 20));
        throw QueryParseError(what + (pos_ < s_.size() ? " at \"" + near + "\"." : " at the end of the text."));
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // Skips spaces, then consumes token only if the text at pos_ starts with it exactly.
    bool take(std::string_view token) {
        skipSpace();
        if (s_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }

    // The node's cost is its costliest operand's, since deciding it may need that test. Equal
    // costs keep their written order.
    static void order(QueryNode& n) {
        int cost = 0;
        for (const auto& c : n.children) cost = std::max(cost, c.cost);
        n.cost = cost;
        std::stable_sort(n.children.begin(), n.children.end(),
                         [](const QueryNode& a, const QueryNode& b) { return a.cost < b.cost; });
    }

    // Returns a lone "&&" operand as it is, so an "||" node always has two or more children.
    QueryNode orExpr(int depth) {
        QueryNode first = andExpr(depth);
        if (!peek("||")) return first;
        QueryNode n;
        n.kind = QueryNode::Kind::Or;
        n.children.push_back(std::move(first));
        while (take("||")) n.children.push_back(andExpr(depth));
        order(n);
        return n;
    }

    bool peek(std::string_view token) {
        skipSpace();
        return s_.substr(pos_, token.size()) == token;
    }

    // Like orExpr one level down; a single operand is returned without a wrapper.
    QueryNode andExpr(int depth) {
        QueryNode first = operand(depth);
        if (!peek("&&")) return first;
        QueryNode n;
        n.kind = QueryNode::Kind::And;
        n.children.push_back(std::move(first));
        while (take("&&")) n.children.push_back(operand(depth));
        order(n);
        return n;
    }

    // Depth grows only at "(", so the 101st nested parenthesis is refused.
    QueryNode operand(int depth) {
        skipSpace();
        if (take("(")) {
            if (depth >= kMaxDepth) throw QueryParseError("The search is nested too deeply.");
            QueryNode inner = orExpr(depth + 1);
            if (!take(")")) {
                if (pos_ >= s_.size()) throw QueryParseError("The parentheses do not match: a \"(\" is never closed.");
                fail("\")\" was expected");
            }
            return inner;
        }
        if (pos_ >= s_.size()) fail("A search criterion was expected");
        return comparison();
    }

    QueryNode comparison() {
        const size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
        std::string_view name = s_.substr(start, pos_ - start);
        if (name.empty()) {
            pos_ = start;
            // An empty name at ")", as in "()", gets the unmatched-parenthesis message.
            if (s_[pos_] == ')') throw QueryParseError("The parentheses do not match: a \")\" closes nothing.");
            fail("An attribute name was expected");
        }
        QueryNode n;
        bool known = false;
        for (const auto& a : kAttributes) {
            if (name == a.name) {
                n.attribute = a.attribute;
                known = true;
            }
        }
        // Names are matched case-sensitively, so "kmditemfsname" is unknown.
        if (!known) throw QueryParseError("The attribute \"" + std::string(name) + "\" is not known.");
        n.cost = costOf(n.attribute);
        // Recorded for run to report, whichever operand the test sits in.
        if (n.attribute == QueryAttribute::FSInvisible) namesInvisibility_ = true;

        skipSpace();
        // Two-character operators are tried before their one-character prefixes, so "<=" is not
        // read as "<" followed by a value "=...".
        if (take("==") || take("=")) n.op = QueryOp::Equal;
        else if (take("!="))
            n.op = QueryOp::NotEqual;
        else if (take("<="))
            n.op = QueryOp::LessEqual;
        else if (take(">="))
            n.op = QueryOp::GreaterEqual;
        else if (take("<"))
            n.op = QueryOp::Less;
        else if (take(">"))
            n.op = QueryOp::Greater;
        else
            fail("\"=\", \"<\" or \">\" was expected after " + std::string(name));

        skipSpace();
        RawValue v = value();
        check(n, v);
        return n;
    }

    RawValue value() {
        RawValue v;
        if (pos_ >= s_.size()) fail("A value was expected");
        if (s_[pos_] != '"') {
            // A bare number or "$time..." word; "$time.iso(...)" keeps its
            // parentheses.
            const size_t start = pos_;
            // Counts the parentheses opened within the value, so "$time.today(-2)" is taken whole
            // while an unmatched ")" ends the value and closes an enclosing group.
            int paren = 0;
            while (pos_ < s_.size()) {
                const char c = s_[pos_];
                if (c == '(') ++paren;
                else if (c == ')' && paren == 0)
                    break;
                else if (c == ')')
                    --paren;
                else if ((c == ' ' || c == '&' || c == '|') && paren == 0)
                    break;
                ++pos_;
            }
            v.text = std::string(s_.substr(start, pos_ - start));
            if (v.text.empty()) fail("A value was expected");
            // A bare value is one literal run, so a "*" in it does not act as a star.
            v.segments.back() = v.text;
            return v;
        }
        ++pos_;
        bool closed = false;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') {
                closed = true;
                break;
            }
            // A backslash takes the next character literally, without the backslash, into both the
            // text and the current run, so "\*" is a plain star and "\"" a quote. A backslash at
            // the very end leaves the value unclosed.
            if (c == '\\') {
                if (pos_ >= s_.size()) break;
                c = s_[pos_++];
                v.text += c;
                v.segments.back() += c;
                continue;
            }
            // The star stays in text, which the date and size checks reject, but in the runs it
            // only ends one run and begins the next.
            if (c == '*') {
                v.anyStar = true;
                v.text += c;
                v.segments.emplace_back();
                continue;
            }
            v.text += c;
            v.segments.back() += c;
        }
        if (!closed) throw QueryParseError("A quoted value is never closed.");
        // Modifier letters must follow the closing quote directly: "c" ignores case and "d"
        // ignores diacritics, as in "foo"cd.
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) {
            const char m = s_[pos_++];
            if (m == 'c') v.options.caseInsensitive = true;
            else if (m == 'd')
                v.options.diacriticInsensitive = true;
            else
                throw QueryParseError(std::string("The modifier \"") + m + "\" is not known.");
        }
        return v;
    }

    // Validates the value for the attribute and stores it in the node's number, time or pattern.
    void check(QueryNode& n, RawValue& v) {
        const std::string caption = attributeCaption(n.attribute);
        const bool ordering = n.op != QueryOp::Equal && n.op != QueryOp::NotEqual;
        switch (n.attribute) {
        case QueryAttribute::FSSize: {
            auto num = v.anyStar ? std::nullopt : wholeNumber(v.text);
            // Any operator is allowed, but the value must be a whole number of bytes of zero or
            // more, with no star.
            if (!num || *num < 0) throw QueryParseError("Size needs a whole number of bytes, not \"" + v.text + "\".");
            n.number = *num;
            return;
        }
        case QueryAttribute::FSInvisible:
            // Only "=" and "!=" pass this check.
            if (ordering) throw QueryParseError(caption + " can only be compared with \"=\".");
            if (v.text != "1" && v.text != "0")
                throw QueryParseError(caption + " is \"1\" or \"0\", not \"" + v.text + "\".");
            // "1" and "0" are accepted, whether quoted or bare.
            n.number = v.text == "1";
            return;
        case QueryAttribute::ContentCreationDate:
        case QueryAttribute::ContentModificationDate:
        case QueryAttribute::LastUsedDate: {
            auto t = v.anyStar ? std::nullopt : timeValue(v.text);
            if (!t) throw QueryParseError("\"" + v.text + "\" is not a date.");
            // Keeps the unresolved TimeValue; timeNs is left at 0 here.
            n.time = *t;
            return;
        }
        case QueryAttribute::TextContent:
            if (ordering)
                throw QueryParseError(caption + " can only be compared with \"=\", not \"" + opText(n.op) + "\".");
            // Content then takes a pattern like names, types and creators, which alone accept
            // ordering operators on text.
            [[fallthrough]];
        case QueryAttribute::DisplayName:
        case QueryAttribute::ContentType:
        case QueryAttribute::Creator: {
            n.pattern = TextPattern(v.segments, v.options);
            return;
        }
        }
        (void)isDate;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool namesInvisibility_ = false;
};

}  // namespace

ParsedQuery QueryParser::parse(std::string_view text) {
    // The length is checked before any parsing.
    if (text.size() > kMaxTextBytes) throw QueryParseError("The search text is too long: it may hold 64 KiB at most.");
    return Parser(text).run();
}

// The captions that error messages use for each attribute.
const char* attributeCaption(QueryAttribute a) {
    switch (a) {
    case QueryAttribute::DisplayName: return "Name";
    case QueryAttribute::FSSize: return "Size";
    case QueryAttribute::TextContent: return "Content";
    case QueryAttribute::ContentType: return "Type";
    case QueryAttribute::Creator: return "Creator";
    case QueryAttribute::ContentCreationDate: return "Creation date";
    case QueryAttribute::ContentModificationDate: return "Modification date";
    case QueryAttribute::LastUsedDate: return "Last use date";
    case QueryAttribute::FSInvisible: return "Invisibility";
    }
    return "";
}

}  // namespace platform
