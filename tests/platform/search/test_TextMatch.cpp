#include "platform/search/TextMatch.h"

#include <gtest/gtest.h>

namespace {

using platform::MatchOptions;
using platform::TextPattern;

// "*" splits the value as the parser does.
TextPattern pat(const std::string& value, bool c = false, bool d = false) {
    std::vector<std::string> pieces{""};
    for (char ch : value) {
        if (ch == '*') pieces.emplace_back();
        else pieces.back() += ch;
    }
    return TextPattern(pieces, MatchOptions{c, d});
}

struct WholeCase {
    const char* pattern;
    const char* text;
    bool caseInsensitive;
    bool expected;
};

TEST(TextMatch, WholeValueWithWildcards) {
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
    for (const auto& c : cases)
        EXPECT_EQ(pat(c.pattern, c.caseInsensitive).matchesWhole(c.text), c.expected)
            << c.pattern << " vs " << c.text;
}

TEST(TextMatch, DiacriticsIgnoredOnRequest) {
    EXPECT_TRUE(pat("cafe", true, true).matchesWhole("CAFÉ"));
    EXPECT_TRUE(pat("cafe", false, true).matchesWhole("cafe\xCC\x81"));  // combining accent
    EXPECT_FALSE(pat("cafe", true, false).matchesWhole("CAFÉ"));
}

TEST(TextMatch, InvalidUtf8ComparesAsReplacementCharacter) {
    EXPECT_TRUE(pat("a\xEF\xBF\xBD" "b", true).matchesWhole("A\xFF" "b"));
    EXPECT_TRUE(pat("*B", true).matchesWhole("\xC3\x28" "b"));
}

TEST(TextMatch, WordsInDocuments) {
    const std::string doc = "Dear customer,\nyour invoices for May: invoice #12 (paid).\n";
    EXPECT_TRUE(pat("invoice").matchesWords(doc)) << "second occurrence stands alone";
    EXPECT_FALSE(pat("voice").matchesWords(doc));
    EXPECT_TRUE(pat("*voice*").matchesWords(doc));
    EXPECT_TRUE(pat("cust*").matchesWords(doc));
    EXPECT_FALSE(pat("ustomer").matchesWords(doc));
    EXPECT_TRUE(pat("your invoices").matchesWords(doc));
    EXPECT_TRUE(pat("INVOICE", true).matchesWords(doc));
    EXPECT_FALSE(pat("INVOICE").matchesWords(doc));
    EXPECT_TRUE(pat("#12").matchesWords(doc)) << "a value starting with no letter needs no boundary";
    EXPECT_TRUE(pat("May*paid").matchesWords(doc));
    EXPECT_FALSE(pat("May*pai").matchesWords(doc));
    EXPECT_FALSE(pat("").matchesWords(doc));
}

TEST(TextMatch, LiteralKeepsStarsForOrdering) {
    EXPECT_EQ(pat("*Ab*", true).literal(), "*ab*");
    EXPECT_EQ(pat("Ab").literal(), "Ab");
}

}  // namespace
