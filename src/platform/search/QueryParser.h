#pragma once
// Reads the query text the search sheet builds (and what a person may type
// in the same grammar):
//
//   query      := and ( "||" and )*
//   and        := operand ( "&&" operand )*
//   operand    := "(" query ")" | comparison
//   comparison := attribute op value
//   op         := "=" | "==" | "!=" | "<" | ">" | "<=" | ">="
//   value      := '"' chars '"' modifiers | number | $time...
//
// Inside quotes "\" escapes the next character ("\"", "\\", "\*" for a
// plain star); an unescaped "*" is a wildcard. The modifiers after the
// closing quote are "c" (ignore case) and "d" (ignore accents). Dates are
// "$time.now", "$time.today", "$time.yesterday", "$time.this_week",
// "$time.this_month", "$time.this_year", each with an optional whole offset
// in parentheses, and "$time.iso(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])".
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/search/QueryNode.h"

namespace platform {

// A text the parser refuses; what() is a sentence a person can act on.
class QueryParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParsedQuery {
    QueryNode root;
    // Some comparison asks about invisibility: then invisible items are
    // walked and tested like the others; otherwise they are never visited.
    bool namesInvisibility = false;
};

class QueryParser {
public:
    // Longer texts are refused before they are read: far more than any
    // sheet builds, and it keeps a pasted document from becoming thousands
    // of tests run against every item of the disk.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    // Throws QueryParseError.
    static ParsedQuery parse(std::string_view text);
};

// The attribute's name in messages ("Name", "Size", ...).
const char* attributeCaption(QueryAttribute a);

}  // namespace platform
