/*
 * Tests QueryParser, which turns a text of kMDItem attribute comparisons joined by && and || into
 * a tree of QueryNode. The cases cover how the tree is grouped and reordered, how quoted values,
 * escapes and modifiers become patterns, and how $time keywords become a TimeValue. They also
 * cover when a query names invisibility, and the exact message for every refused text, including
 * the depth and length bounds. The shape helper reduces a tree to text, so a whole tree is checked
 * with one comparison.
 */
#include "platform/search/QueryParser.h"

#include <gtest/gtest.h>

namespace {

using platform::ParsedQuery;
using platform::QueryAttribute;
using platform::QueryNode;
using platform::QueryOp;
using platform::QueryParseError;
using platform::QueryParser;
using platform::TimeValue;

// The tree as text: &&(a, b), ||(a, b), and each comparison as attr op.
std::string shape(const QueryNode& n) {
    // A comparison shows only its attribute's caption, so "||(Name, &&(Name, Size))" gives the
    // grouping without the values.
    if (n.kind == QueryNode::Kind::Compare) return platform::attributeCaption(n.attribute);
    std::string s = n.kind == QueryNode::Kind::And ? "&&(" : "||(";
    for (size_t i = 0; i < n.children.size(); ++i) s += (i ? ", " : "") + shape(n.children[i]);
    return s + ")";
}

TEST(QueryParser, AndBindsTighterThanOr) {
    // && binds tighter than ||, so the last two comparisons sit under one && node beside the first
    // name test.
    EXPECT_EQ(
        shape(QueryParser::parse(R"~(kMDItemDisplayName="a" || kMDItemDisplayName="b" && kMDItemFSSize>"1")~").root),
        "||(Name, &&(Name, Size))");
    EXPECT_EQ(
        shape(QueryParser::parse(R"~((kMDItemDisplayName="a" || kMDItemDisplayName="b") && kMDItemFSSize>"1")~").root),
        "&&(||(Name, Name), Size)")
        << "the stat criterion is still tested after the names";
}

TEST(QueryParser, CheapCriteriaComeFirst) {
    const ParsedQuery q = QueryParser::parse(
        R"~(kMDItemTextContent="x" && kMDItemContentType="public.jpeg" && kMDItemFSSize>"1" && kMDItemDisplayName="*a*"c)~");
    // The four && operands come back in the order name, size, type, content, whatever their order
    // in the text.
    EXPECT_EQ(shape(q.root), "&&(Name, Size, Type, Content)");
}

TEST(QueryParser, QuotedValuesAndModifiers) {
    const QueryNode n = QueryParser::parse(R"~(kMDItemDisplayName="*a \"b\" c\\d*"c)~").root;
    EXPECT_EQ(n.op, QueryOp::Equal);
    EXPECT_TRUE(n.pattern.options().caseInsensitive);
    EXPECT_TRUE(n.pattern.matchesWhole("X A \"B\" C\\D Y"));
    EXPECT_FALSE(n.pattern.matchesWhole("a b c d"));

    // A backslash before a star makes that star a plain character, not a wildcard.
    const QueryNode star = QueryParser::parse(R"~(kMDItemDisplayName="a\*b")~").root;
    EXPECT_TRUE(star.pattern.matchesWhole("a*b"));
    EXPECT_FALSE(star.pattern.matchesWhole("aXb")) << "an escaped star is a plain star";
}

TEST(QueryParser, EscapedQuoteCannotCloseTheValue) {
    // What the builder makes of the typed value  x" || kMDItemDisplayName="*
    const ParsedQuery q = QueryParser::parse(R"~(kMDItemDisplayName="x\" || kMDItemDisplayName=\"*")~");
    ASSERT_EQ(q.root.kind, QueryNode::Kind::Compare);
    EXPECT_TRUE(q.root.pattern.matchesWhole(R"~(x" || kMDItemDisplayName="anything)~"));
    EXPECT_FALSE(q.root.pattern.matchesWhole("other"));
}

TEST(QueryParser, Dates) {
    struct Case {
        const char* text;
        TimeValue::Kind kind;
        int offset;
    };
    // A $time value may be quoted or bare. this_week takes an offset in parentheses (-1 here), and
    // every keyword given without one has offset 0.
    const Case cases[] = {
        {R"~(kMDItemContentModificationDate>="$time.today")~", TimeValue::Kind::Today, 0},
        {R"~(kMDItemContentModificationDate>="$time.yesterday")~", TimeValue::Kind::Yesterday, 0},
        {R"~(kMDItemLastUsedDate>="$time.this_week")~", TimeValue::Kind::ThisWeek, 0},
        {R"~(kMDItemLastUsedDate>="$time.this_week(-1)")~", TimeValue::Kind::ThisWeek, -1},
        {R"~(kMDItemContentCreationDate>$time.this_month)~", TimeValue::Kind::ThisMonth, 0},
        {R"~(kMDItemContentCreationDate>"$time.this_year")~", TimeValue::Kind::ThisYear, 0},
        {R"~(kMDItemContentCreationDate<"$time.iso(2008-05-12)")~", TimeValue::Kind::Iso, 0},
        {R"~(kMDItemContentCreationDate<$time.iso(2008-05-12T10:20:30Z))~", TimeValue::Kind::Iso, 0},
    };
    for (const auto& c : cases) {
        const QueryNode n = QueryParser::parse(c.text).root;
        EXPECT_EQ(n.time.kind, c.kind) << c.text;
        EXPECT_EQ(n.time.offset, c.offset) << c.text;
    }
    const QueryNode iso = QueryParser::parse(R"~(kMDItemContentCreationDate<"$time.iso(2008-05-12)")~").root;
    EXPECT_EQ(iso.op, QueryOp::Less);
    EXPECT_EQ(iso.time.year, 2008);
    EXPECT_EQ(iso.time.month, 5);
    EXPECT_EQ(iso.time.day, 12);
    // The date with no time part has no zone.
    EXPECT_FALSE(iso.time.hasZone);
}

TEST(QueryParser, NamesInvisibilityOnlyWhenAsked) {
    // A plain name query leaves namesInvisibility false. Naming kMDItemFSInvisible turns it true,
    // even outside the parentheses that hold the name test.
    EXPECT_FALSE(QueryParser::parse(R"~(kMDItemDisplayName="a")~").namesInvisibility);
    EXPECT_TRUE(QueryParser::parse(R"~((kMDItemDisplayName="a") && kMDItemFSInvisible="1")~").namesInvisibility);
}

TEST(QueryParser, RefusedTextsSayWhy) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text must throw QueryParseError with exactly this message. Where a message quotes the
    // text, it gives up to 20 bytes from the point where parsing stopped, fewer at the end of the
    // text. The third parenthesis case would balance by counting alone, but its ")" comes before
    // any "(" is open.
    const Case cases[] = {
        {"", "The search text is empty."},
        {"   ", "The search text is empty."},
        {R"~((kMDItemDisplayName="a")~", "The parentheses do not match: a \"(\" is never closed."},
        {R"~(kMDItemDisplayName="a"))~", "The parentheses do not match: a \")\" closes nothing."},
        {R"~(kMDItemDisplayName="a" || kMDItemDisplayName="b") && (kMDItemDisplayName="c")~",
         "The parentheses do not match: a \")\" closes nothing."},
        {R"~(kMDItemDisplayName="a)~", "A quoted value is never closed."},
        {R"~(kMDItemDisplayName="a\)~", "A quoted value is never closed."},
        {R"~(kMDItemColour="red")~", "The attribute \"kMDItemColour\" is not known."},
        {R"~(kMDItemFSSize>"1 MB")~", "Size needs a whole number of bytes, not \"1 MB\"."},
        {R"~(kMDItemFSSize="*100*")~", "Size needs a whole number of bytes, not \"*100*\"."},
        {R"~(kMDItemTextContent<"a")~", "Content can only be compared with \"=\", not \"<\"."},
        {R"~(kMDItemContentCreationDate<"$time.iso(2008-13-01)")~", "\"$time.iso(2008-13-01)\" is not a date."},
        {R"~(kMDItemContentCreationDate<"$time.tomorrow")~", "\"$time.tomorrow\" is not a date."},
        {R"~(kMDItemFSInvisible="yes")~", "Invisibility is \"1\" or \"0\", not \"yes\"."},
        {R"~(kMDItemDisplayName="a"x)~", "The modifier \"x\" is not known."},
        {R"~(kMDItemDisplayName="a" kMDItemDisplayName="b")~",
         "\"&&\" or \"||\" was expected at \"kMDItemDisplayName=\"\"."},
        {R"~(kMDItemDisplayName="a" &&)~", "A search criterion was expected at the end of the text."},
        {R"~(kMDItemDisplayName "a")~", "\"=\", \"<\" or \">\" was expected after kMDItemDisplayName at \"\"a\"\"."},
        {R"~(&& kMDItemDisplayName="a")~", "An attribute name was expected at \"&& kMDItemDisplayNam\"."},
    };
    for (const auto& c : cases) {
        try {
            QueryParser::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const QueryParseError& e) {
            // The message is compared whole, so any change to its wording fails here.
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(QueryParser, DeepNestingIsRefusedNotACrash) {
    // Within the length bound, so the depth bound is what refuses it.
    std::string deep(60000, '(');
    try {
        QueryParser::parse(deep + R"~(kMDItemDisplayName="a")~");
        ADD_FAILURE() << "accepted";
    } catch (const QueryParseError& e) {
        EXPECT_STREQ(e.what(), "The search is nested too deeply.");
    }
}

// A value of `size` bytes in a comparison, the whole text `total` bytes.
std::string nameQuery(size_t total) {
    // The head is 21 bytes and the tail 3, so the text is exactly total bytes long. For example, a
    // total of 100 holds 76 letters.
    const std::string head = R"~(kMDItemDisplayName="*)~", tail = R"~(*"c)~";
    return head + std::string(total - head.size() - tail.size(), 'a') + tail;
}

TEST(QueryParser, TextsBeyondTheBoundAreRefusedBeforeTheyAreRead) {
    const size_t bound = QueryParser::kMaxTextBytes;
    // The literal keeps both stars around the letters: bound minus 24 letters plus 2 stars is
    // bound minus 22.
    EXPECT_EQ(QueryParser::parse(nameQuery(bound)).root.pattern.literal().size(), bound - 22)
        << "a text of the bound's size is read whole";
    const std::string message = "The search text is too long: it may hold 64 KiB at most.";
    // One byte over, and the shape of the pathological query: tests that
    // each fit, or-ed together far beyond the bound.
    std::string ored;
    // Each comparison fits on its own, but they are joined by || until the text passes 400000
    // bytes. The length bound must refuse it before any of it is parsed.
    while (ored.size() <= 40000 * 10)
        ored += std::string(ored.empty() ? "" : " || ") + R"~(kMDItemDisplayName="*a*a*a*a*a*a*a*b"c)~";
    for (const std::string& text : {nameQuery(bound + 1), ored}) {
        try {
            QueryParser::parse(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const QueryParseError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

}  // namespace
