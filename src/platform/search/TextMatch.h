#pragma once
// Comparing query values with names and document text the way the metadata
// search does: "*" stands for any run of characters, the "c" modifier folds
// letter case and "d" drops accents. Text is UTF-8; under a modifier, bytes
// that are not valid UTF-8 compare as U+FFFD, as they are shown (the walk
// hands over names already shown that way).
#include <cstdint>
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
//
// Matching takes time linear in the text's length whatever the value: each
// literal run between stars is searched with its own failure table (never
// re-reading a byte of the text), and runs take their earliest places, which
// is always as good as any later one when "*" is the only wildcard.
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

    // matchesWhole on a text already folded by options().
    bool matchesWholeFolded(std::string_view folded) const { return matchFolded(folded, false); }

private:
    bool matchFolded(std::string_view text, bool words) const;
    // Where literal run `i` first occurs in `text` at or after `from` with
    // `accept(start)` true; npos when nowhere.
    template <typename Accept>
    size_t find(size_t i, std::string_view text, size_t from, Accept accept) const;

    std::vector<std::string> segments_;  // folded
    // For each run, the length of the longest proper prefix that is also a
    // suffix of its first k + 1 bytes.
    std::vector<std::vector<std::uint32_t>> borders_;
    bool leading_ = false, trailing_ = false;
    MatchOptions opt_;
    std::string literal_;
};

}  // namespace platform
