#pragma once
// Comparing query values with names and document text the way the metadata
// search does: "*" stands for any run of characters, the "c" modifier folds
// letter case and "d" drops accents. Text is UTF-8; under a modifier, bytes
// that are not valid UTF-8 compare as U+FFFD, as they are shown (the walk
// hands over names already shown that way).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MatchOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool operator==(const MatchOptions&) const = default;
};

// Appends `in` to `out`, folded by `opt`. Always yields valid UTF-8.
void foldText(std::string_view in, MatchOptions opt, std::string& out);

// A value with wildcards, folded once and matched many times. Thread-safe
// once built: matching keeps no state in the pattern.
class TextPattern {
public:
    TextPattern() = default;
    // `pieces` is the value split at its wildcards (escaped stars already
    // plain): "*ab*c" is {"", "ab", "c"}; a value without one is one piece.
    TextPattern(const std::vector<std::string>& pieces, MatchOptions opt);

    // The whole of `text` (a name, a type) matches the pattern.
    bool matchesWhole(std::string_view text) const;
    // `text` (a document) holds the pattern where words begin and end: a
    // value without wildcards is found as whole words; a wildcard at either
    // end lets the match start or stop inside a word.
    bool matchesWords(std::string_view text) const;
    // The value with wildcards read as plain characters, folded; for the
    // ordering comparisons.
    const std::string& literal() const { return literal_; }
    MatchOptions options() const { return opt_; }
    bool hasWildcards() const { return segments_.size() > 1 || leading_ || trailing_; }

private:
    bool matchFolded(std::string_view text, bool words) const;

    std::vector<std::string> segments_;  // folded
    bool leading_ = false, trailing_ = false;
    MatchOptions opt_;
    std::string literal_;
};

}  // namespace platform
