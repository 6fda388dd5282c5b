/*
 * Tests TextPattern's two ways of matching: matchesWhole, where the star-separated pieces must
 * cover the whole text, and matchesWords, where a match may sit anywhere in the text but must meet
 * word edges. Every pattern is built by pat, which splits on stars the way the parser does and
 * passes the folding flags. Fixed tables pin case folding across scripts, diacritic folding and
 * the handling of invalid UTF-8. Two further tests compare the matcher with a slow state-set
 * reference, once on long hostile inputs and once on many random short ones. literal is checked to
 * fold case but keep the stars.
 */
#include "platform/search/TextMatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

namespace {

using platform::MatchOptions;
using platform::TextPattern;

// "*" splits the value as the parser does.
TextPattern pat(const std::string& value, bool c = false, bool d = false) {
    // Starting with one empty piece makes the piece count always one more than the star count, so
    // "*a*" becomes {"", "a", ""} and "" becomes {""}.
    std::vector<std::string> pieces{""};
    for (char ch : value) {
        if (ch == '*') pieces.emplace_back();
        else
            pieces.back() += ch;
    }
    // The tests use c as case folding and d as diacritic folding, which is the order MatchOptions
    // takes them in.
    return TextPattern(pieces, MatchOptions{c, d});
}

struct WholeCase {
    const char* pattern;
    const char* text;
    bool caseInsensitive;
    bool expected;
};

TEST(TextMatch, WholeValueWithWildcards) {
    // "a*a" fails on "a" because each literal piece needs its own character. The empty pattern
    // matches only empty text. "*É*" needs case folding because the text has a lowercase é.
    const WholeCase cases[] = {
        {"report", "report", false, true},
        {"report", "Report", false, false},
        {"report", "Report", true, true},
        {"report", "reports", false, false},
        {"*report*", "Annual REPORT 2008.pdf", true, true},
        {"Notes*", "Notes.txt", false, true},
        {"Notes*", "My Notes.txt", false, false},
        {"*.txt", "Notes.txt", false, true},
        {"*.txt", "Notes.txt.bak", false, false},
        {"a*b*c", "aXXbYYc", false, true},
        {"a*b*c", "aXXcYYb", false, false},
        {"a*a", "a", false, false},
        {"*", "", false, true},
        {"*", "anything", false, true},
        {"", "", false, true},
        {"", "x", false, false},
        {"*É*", "café crème", false, false},
        {"*É*", "café crème", true, true},
        {"*CAFÉ*", "le café", true, true},
        {"ÿ", "Ÿ", true, true},
        {"*дом*", "ДОМА", true, true},
    };
    // The pattern and text are streamed into the message so a failure names its row.
    for (const auto& c : cases)
        EXPECT_EQ(pat(c.pattern, c.caseInsensitive).matchesWhole(c.text), c.expected) << c.pattern << " vs " << c.text;
}

TEST(TextMatch, DiacriticsIgnoredOnRequest) {
    EXPECT_TRUE(pat("cafe", true, true).matchesWhole("CAFÉ"));
    // With diacritics ignored, the combining mark adds nothing to match, so the text equals the
    // pattern even without case folding.
    EXPECT_TRUE(pat("cafe", false, true).matchesWhole("cafe\xCC\x81"));  // combining accent
    EXPECT_FALSE(pat("cafe", true, false).matchesWhole("CAFÉ"));
}

TEST(TextMatch, InvalidUtf8ComparesAsReplacementCharacter) {
    // An invalid byte in the text compares equal to an explicit replacement character in the
    // pattern, while case folding still pairs 'a' with 'A'.
    EXPECT_TRUE(pat("a\xEF\xBF\xBD"
                    "b",
                    true)
                    .matchesWhole("A\xFF"
                                  "b"));
    // The malformed bytes fall under the star, and the match must still reach the final 'b'
    // through case folding.
    EXPECT_TRUE(pat("*B", true)
                    .matchesWhole("\xC3\x28"
                                  "b"));
}

TEST(TextMatch, WordsInDocuments) {
    // "invoices" holds "invoice" only with a letter after it, so only the later "invoice #12" can
    // satisfy a word match.
    const std::string doc = "Dear customer,\nyour invoices for May: invoice #12 (paid).\n";
    EXPECT_TRUE(pat("invoice").matchesWords(doc)) << "second occurrence stands alone";
    EXPECT_FALSE(pat("voice").matchesWords(doc));
    EXPECT_TRUE(pat("*voice*").matchesWords(doc));
    EXPECT_TRUE(pat("cust*").matchesWords(doc));
    // This fails because the only "ustomer" begins after 'c', which is inside a word.
    EXPECT_FALSE(pat("ustomer").matchesWords(doc));
    EXPECT_TRUE(pat("your invoices").matchesWords(doc));
    EXPECT_TRUE(pat("INVOICE", true).matchesWords(doc));
    EXPECT_FALSE(pat("INVOICE").matchesWords(doc));
    EXPECT_TRUE(pat("#12").matchesWords(doc)) << "a value starting with no letter needs no boundary";
    EXPECT_TRUE(pat("May*paid").matchesWords(doc));
    // The star crosses spaces and punctuation, but "pai" ends just before 'd', a word character,
    // so no word edge is met.
    EXPECT_FALSE(pat("May*pai").matchesWords(doc));
    // The empty pattern never matches in word mode, just as in the reference.
    EXPECT_FALSE(pat("").matchesWords(doc));
}

// The plain reading of a value with stars, one byte at a time: the set of
// places the pattern can have reached, carried along the text. `words`
// adds the rule that a match begins and ends at word edges where its own
// first and last characters are word characters (a star at that end lifts
// the rule). Slow and obviously right; the matcher must agree with it.
bool wordChar(char ch) {
    // Bytes 0x80 and above count as word characters, so every byte of a multi-byte UTF-8 letter
    // stays inside a word. The cast keeps isalnum from receiving a negative value.
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x80 || std::isalnum(b) || b == '_';
}

bool reference(const std::string& p, const std::string& t, bool words) {
    const size_t m = p.size(), n = t.size();
    const bool leading = !p.empty() && p.front() == '*';
    const bool trailing = !p.empty() && p.back() == '*';
    // These are the outermost non-star positions. Both are npos when the pattern is empty or all
    // stars.
    const size_t firstLit = p.find_first_not_of('*'), lastLit = p.find_last_not_of('*');
    if (words && firstLit == std::string::npos) return false;
    auto mayStart = [&](size_t s) {
        if (!words) return s == 0;
        // For "ab" in "xab ab", s=1 is refused because t[0] is 'x', and s=4 is allowed because
        // t[3] is a space.
        return leading || !wordChar(p[firstLit]) || s == 0 || !wordChar(t[s - 1]);
    };
    auto mayEnd = [&](size_t e) {
        if (!words) return e == n;
        return trailing || !wordChar(p[lastLit]) || e == n || !wordChar(t[e]);
    };
    // reach[k]: the first k characters of the pattern match a text run that
    // ends here.
    std::vector<char> reach(m + 1, 0), next(m + 1, 0);
    // A star may match nothing, so reaching a star also reaches the next position. Ascending k
    // lets a run of stars pass along in one sweep: with "**a", reach[0] sets reach[1], which sets
    // reach[2].
    auto close = [&](std::vector<char>& r) {
        for (size_t k = 0; k < m; ++k)
            if (r[k] && p[k] == '*') r[k + 1] = 1;
    };
    // j runs from 0 to n inclusive. The end check comes before the j == n exit, so a match ending
    // exactly at the text's end is still seen.
    for (size_t j = 0;; ++j) {
        // In whole mode only j = 0 may start, so a later start can never make a whole match.
        if (mayStart(j)) reach[0] = 1;
        close(reach);
        if (reach[m] && mayEnd(j)) return true;
        if (j == n) return false;
        std::fill(next.begin(), next.end(), 0);
        for (size_t k = 0; k < m; ++k) {
            if (!reach[k]) continue;
            // A star stays where it is while it takes t[j]. Cost is O(m·n), which suits the long
            // cases below.
            if (p[k] == '*') next[k] = 1;
            else if (p[k] == t[j])
                next[k + 1] = 1;
        }
        // The two buffers are reused, and next is cleared at the top of the following step.
        reach.swap(next);
    }
}

TEST(TextMatch, AgreesWithThePlainReadingOnAdversarialValues) {
    struct Case {
        std::string pattern, text;
    };
    // These inputs make naive backtracking work exponentially or make a greedy matcher settle on
    // the wrong place.
    const std::string as(5000, 'a');
    const std::vector<Case> cases = {
        // Runs that occur everywhere but where they must end.
        {"*a*a*a*a*a*a*a*b", as},
        {"*a*a*a*a*a*a*a*b", as + "b"},
        {"*a*a*a*a*a*a*a*b*", as + "ba"},
        {"a*a*a*a*a*a*a*a", as},
        {"*aaaaaaaaaaaaaaaaaaab*", as + "b" + as},
        {"*aaaaaaaaaaaaaaaaaaab*", as},
        {"*aab*aab*", std::string(3000, 'a') + "ab" + std::string(3000, 'a')},
        {"*" + std::string(300, 'a') + "b", as + "b"},
        {std::string(300, 'a') + "*" + std::string(300, 'a'), std::string(599, 'a')},
        {std::string(300, 'a') + "*" + std::string(300, 'a'), std::string(600, 'a')},
        // Words: every place but the last is inside a word.
        {"ab", "ab" + std::string(4000, 'x') + " xab ab"},
        {"ab", "xab" + std::string(4000, ' ') + "abx"},
        {"a b*c", std::string(2000, ' ') + "a bc"},
        {"a*a*a*b", as + " " + as},
        {"a*a*a*b", as + " " + as + "b"},
        {"aba", "abababababababababa"},
        {"abab*b", "abababab bab"},
    };
    for (const auto& c : cases) {
        // Only the first 40 pattern characters and the text length are traced, since the texts run
        // to thousands of bytes.
        SCOPED_TRACE(c.pattern.substr(0, 40) + " in " + std::to_string(c.text.size()) + " bytes");
        const TextPattern p = pat(c.pattern);
        EXPECT_EQ(p.matchesWhole(c.text), reference(c.pattern, c.text, false));
        EXPECT_EQ(p.matchesWords(c.text), reference(c.pattern, c.text, true));
    }
}

TEST(TextMatch, AgreesWithThePlainReadingOnEveryShortCase) {
    // Small alphabets make runs overlap and repeat, where a greedy matcher
    // goes wrong first.
    std::mt19937 rng(21);
    // Three symbols each, so random strings often hold stars, and spaces act as word edges.
    const char kPatternChars[] = "ab*";
    const char kTextChars[] = "ab ";
    int mismatches = 0;
    // The fixed seed makes runs repeatable, and stopping after five mismatches keeps the failure
    // output short.
    for (int round = 0; round < 20000 && mismatches < 5; ++round) {
        std::string p, t;
        // Patterns are 0 to 6 characters and texts 0 to 11.
        for (int k = int(rng() % 7); k > 0; --k) p += kPatternChars[rng() % 3];
        for (int k = int(rng() % 12); k > 0; --k) t += kTextChars[rng() % 3];
        const TextPattern tp = pat(p);
        for (bool words : {false, true}) {
            const bool got = words ? tp.matchesWords(t) : tp.matchesWhole(t);
            if (got != reference(p, t, words)) {
                ++mismatches;
                ADD_FAILURE() << (words ? "words" : "whole") << ": \"" << p << "\" in \"" << t << "\"";
            }
        }
    }
}

TEST(TextMatch, LiteralKeepsStarsForOrdering) {
    // Case folding lowers the literal but keeps its stars.
    EXPECT_EQ(pat("*Ab*", true).literal(), "*ab*");
    EXPECT_EQ(pat("Ab").literal(), "Ab");
}

}  // namespace
