/*
 * Tests for the builder that turns a filled-in search sheet into metadata query text made of
 * kMDItem comparisons joined by && and ||. Small helpers assemble rows, a three-row sheet and an
 * optional date row. One table-driven test compares the exact text built for each sheet. Other
 * tests cover dates that are refused, the spellings a typed date may take, and typed values that
 * try to break out of their quotes; those are checked by running the output back through the
 * platform query parser.
 */
#include "search/QueryBuilder.h"

#include "platform/search/QueryParser.h"

#include <gtest/gtest.h>

using search::QueryBuilder;
using search::SearchCriteria;

namespace {

using Row = SearchCriteria::Row;

// Builds one sheet row. By default it is ticked, joined with link 0 and has neither parenthesis.
// In the cases below, link 0 joins with && and link 1 with ||.
Row row(int attribute, int op, const QString& value, bool ticked = true, int link = 0, bool parIn = false,
        bool parOut = false) {
    Row r;
    r.attribute = attribute;
    r.op = op;
    r.value = value;
    r.ticked = ticked;
    r.link = link;
    r.parIn = parIn;
    r.parOut = parOut;
    return r;
}

// Always fills all three rows. An omitted row is a default Row, which the cases show adds no term.
// Visibility 0 leaves the query alone, 1 wraps it and adds && kMDItemFSInvisible="1", and 2 ORs
// the plain query with that invisible form.
SearchCriteria sheet(Row r0, Row r1 = {}, Row r2 = {}, bool caseInsensitive = false, int visibility = 0) {
    SearchCriteria c;
    c.rows = {r0, r1, r2};
    c.caseInsensitive = caseInsensitive;
    c.visibility = visibility;
    return c;
}

// Switches on the date row. Its operator is passed as text, not as a menu index like the other
// rows. It takes a link and a closing parenthesis but no opening one.
SearchCriteria withDate(SearchCriteria c, int attribute, const QString& op, const QString& value, int link = 0,
                        bool parOut = false) {
    c.dateTicked = true;
    c.dateAttribute = attribute;
    c.dateOp = op;
    c.dateValue = value;
    c.dateLink = link;
    c.dateParOut = parOut;
    return c;
}

// what names the failing case in the message. An empty query means the sheet gives nothing to
// search.
struct Case {
    const char* what;
    SearchCriteria criteria;
    const char* query;
};

// These mirror menu indexes. The cases show Name, Size, Content, Type and Creator becoming
// kMDItemDisplayName, kMDItemFSSize, kMDItemTextContent, kMDItemContentType and kMDItemCreator.
// Begins adds a trailing *, Ends a leading * and Contains both.
enum { Name, Size, Content, Type, Creator };
enum { Eq, Lt, Gt, Begins, Ends, Contains };

// Date attributes 0, 1 and 2 map to creation, modification and last-use dates. A keyword such as
// Today with "=" becomes >= "$time.today", while a typed day becomes $time.iso(...). A row with an
// empty value drops out together with the link of the row that follows it.
TEST(QueryBuilder, TextOfTheSheet) {
    const Row none;
    const Case cases[] = {
        {"contains, case-insensitive", sheet(row(Name, Contains, "report"), none, none, true),
         R"~(kMDItemDisplayName="*report*"c)~"},
        {"size and type", sheet(row(Size, Gt, "1000000"), row(Type, Eq, "public.jpeg")),
         R"~(kMDItemFSSize>"1000000" && kMDItemContentType="public.jpeg")~"},
        {"grouped names and a date",
         withDate(sheet(row(Name, Begins, "Notes", true, 0, true), row(Name, Ends, ".txt", true, 1, false, true), none,
                        true),
                  1, "=", "Today"),
         R"~((kMDItemDisplayName="Notes*"c || kMDItemDisplayName="*.txt"c) && kMDItemContentModificationDate>="$time.today")~"},
        {"rows 1 and 2 grouped",
         sheet(row(Name, Eq, "a"), row(Name, Eq, "b", true, 0, true), row(Name, Eq, "c", true, 1, false, true)),
         R"~(kMDItemDisplayName="a" && (kMDItemDisplayName="b" || kMDItemDisplayName="c"))~"},
        {"empty row 0: no leading link", sheet(row(Name, Eq, ""), row(Creator, Eq, "Preview", true, 1)),
         R"~(kMDItemCreator="Preview")~"},
        {"invisible items", sheet(row(Content, Eq, "invoice"), none, none, false, 1),
         R"~((kMDItemTextContent="invoice") && kMDItemFSInvisible="1")~"},
        {"visible and invisible items", sheet(row(Content, Eq, "invoice"), none, none, false, 2),
         R"~((kMDItemTextContent="invoice") || ((kMDItemTextContent="invoice") && kMDItemFSInvisible="1"))~"},
        {"typed date alone", withDate(sheet(row(Name, Eq, "")), 0, "<", "2008-05-12"),
         R"~(kMDItemContentCreationDate<"$time.iso(2008-05-12)")~"},
        {"keyword date alone, mode 2", withDate(sheet(row(Name, Eq, ""), none, none, true, 2), 2, "=", "This week"),
         R"~((kMDItemLastUsedDate>="$time.this_week") || ((kMDItemLastUsedDate>="$time.this_week") && kMDItemFSInvisible="1"))~"},
        {"date operators > and < unchanged; keywords in any case",
         withDate(sheet(row(Name, Eq, "a")), 1, ">", " yesterday ", 1),
         R"~(kMDItemDisplayName="a" || kMDItemContentModificationDate>"$time.yesterday")~"},
        {"row 0 ticked off still counts; rows 1-2 unticked never do",
         sheet(row(Name, Eq, "a", false), row(Name, Eq, "b", false), row(Name, Eq, "c", false)),
         R"~(kMDItemDisplayName="a")~"},
        {"row 2 joins row 0 when row 1 is empty",
         sheet(row(Name, Eq, "a"), row(Name, Eq, "", true, 1, true, true), row(Size, Lt, "10", true, 1)),
         R"~(kMDItemDisplayName="a" || kMDItemFSSize<"10")~"},
        {"parenthesis of an empty row 0 is dropped: unbalanced text",
         sheet(row(Name, Eq, "", true, 0, true), row(Name, Eq, "b", true, 0, false, true)),
         R"~(kMDItemDisplayName="b"))~"},
        {"close before open passes the sheet, not the parser",
         sheet(row(Name, Eq, "a"), row(Name, Eq, "b", true, 0, false, true), row(Name, Eq, "c", true, 1, true)),
         R"~(kMDItemDisplayName="a" && kMDItemDisplayName="b") || (kMDItemDisplayName="c")~"},
        {"date row closes a group, never takes c",
         withDate(sheet(row(Name, Eq, "a", true, 0, true), none, none, true), 0, "=", "This year", 1, true),
         R"~((kMDItemDisplayName="a"c || kMDItemContentCreationDate>="$time.this_year"))~"},
        {"quote and backslash escaped, star and spaces kept", sheet(row(Name, Contains, R"~(a"b\c * )~")),
         R"~(kMDItemDisplayName="*a\"b\\c * *")~"},
        {"every operator", sheet(row(Size, Lt, "5"), row(Name, Gt, "m"), row(Creator, Begins, "Ado", true, 1)),
         R"~(kMDItemFSSize<"5" && kMDItemDisplayName>"m" || kMDItemCreator="Ado*")~"},
        {"nothing takes part, any visibility", withDate(sheet(row(Name, Eq, ""), none, none, true, 2), 0, "=", ""), ""},
    };
    // Each case must give exactly the expected text and no error, so a sheet that builds must
    // never report an error as well.
    for (const auto& c : cases) {
        const auto r = QueryBuilder::build(c.criteria);
        EXPECT_EQ(r.query.toStdString(), c.query) << c.what;
        EXPECT_TRUE(r.error.isEmpty()) << c.what;
    }
}

// A date that cannot be read refuses the whole search: the query is empty and the error quotes the
// typed text. GetCommandDate also rejects a well-formed but impossible day such as February 30.
TEST(QueryBuilder, DateThatIsNoDateRefusesTheSearch) {
    const auto r = QueryBuilder::build(withDate(sheet(row(Name, Eq, "a")), 0, "=", "next Tuesday"));
    EXPECT_TRUE(r.query.isEmpty());
    EXPECT_EQ(r.error,
              "Date error ! \"next Tuesday\" is not a date. Type it as 2008-05-12, or choose a day in the list.");
    EXPECT_FALSE(QueryBuilder::GetCommandDate(0, "=", "2008-02-30").has_value());
}

TEST(QueryBuilder, TypedDates) {
    // Every spelling must give 12 May 2008. Forms like 12/5/2008 and 12.05.2008 are therefore read
    // day first.
    for (const char* typed : {"2008-05-12", "2008/5/12", "12/5/2008", "12.05.2008", "12 May 2008", "May 12, 2008"}) {
        auto d = QueryBuilder::ParseDate(typed);
        ASSERT_TRUE(d.has_value()) << typed;
        EXPECT_EQ(*d, QDate(2008, 5, 12)) << typed;
    }
}

TEST(QueryBuilder, TypedValuesCannotChangeTheStructure) {
    // Each value tries to close its quote or add an operator, a parenthesis or the invisibility
    // test.
    const QString hostile[] = {R"~(x" || kMDItemDisplayName="*)~", R"~(\)~", R"~(a\" && (b)~", R"~("")~",
                               R"~(*"c || kMDItemFSInvisible="1)~"};
    for (const QString& v : hostile) {
        // Row{} is used directly because the fixture's none row is not in scope here.
        const QString q =
            QueryBuilder::build(sheet(row(Name, Eq, v), SearchCriteria::Row{}, SearchCriteria::Row{}, false, 0)).query;
        const auto parsed = platform::QueryParser::parse(q.toStdString());
        // The whole query must parse as a single comparison, so nothing typed became structure.
        ASSERT_EQ(parsed.root.kind, platform::QueryNode::Kind::Compare) << q.toStdString();
        EXPECT_FALSE(parsed.namesInvisibility) << q.toStdString();
        QString literal = v;
        // A * is kept as a wildcard (see "star and spaces kept"), so only values without one must
        // match their pattern as literal text.
        if (!v.contains('*')) {
            EXPECT_TRUE(parsed.root.pattern.matchesWhole(literal.toStdString())) << q.toStdString();
        }
    }
}

}  // namespace
