#pragma once
// Decides whether one item answers a parsed query. The facts of the item are
// asked for only when a comparison needs them, so a name that already
// decides the answer costs no stat and no read.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/search/QueryNode.h"

namespace platform {

// What the evaluator may ask of one item; computed on demand and kept by
// the implementation for the item's lifetime.
class EntryFacts {
public:
    virtual ~EntryFacts() = default;
    virtual std::string_view displayName() = 0;
    virtual bool invisible() = 0;
    // The data size of a regular file; nothing for folders and the rest.
    virtual std::optional<std::int64_t> fileSize() = 0;
    // Nanoseconds since the epoch; nothing where the file system keeps none.
    virtual std::optional<std::int64_t> time(QueryAttribute dateAttribute) = 0;
    virtual std::string_view contentType() = 0;
    // The creating program's name, "" when the document does not say.
    virtual std::string_view creator() = 0;
    // The first part of a text file; nothing for anything that is not text.
    virtual std::optional<std::string_view> textContent() = 0;
};

class QueryEvaluator {
public:
    static bool matches(const QueryNode& node, EntryFacts& facts);
};

}  // namespace platform
