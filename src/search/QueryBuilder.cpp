/*
 * Builds the metadata query text from the sheet's values. Each criteria row becomes one term of
 * attribute, operator and quoted value through GetCommandFile. The date row's term comes from
 * GetCommandDate, which tries its keywords first and otherwise reads the text with ParseDate.
 * build joins the terms with && or ||, adds the chosen parentheses and wraps the result for the
 * visibility choice. An unreadable date makes build return an error message instead of a query.
 */
#include "search/QueryBuilder.h"

#include <QLocale>

namespace search {

namespace {

// Indexed by a row's attribute, 0 to 4 in the sheet's menu order; an index out of range falls back
// to entry 0.
const char* const kAttributes[] = {"kMDItemDisplayName", "kMDItemFSSize", "kMDItemTextContent", "kMDItemContentType",
                                   "kMDItemCreator"};
const char* const kDateAttributes[] = {"kMDItemContentCreationDate", "kMDItemContentModificationDate",
                                       "kMDItemLastUsedDate"};

// Puts a backslash before each '"' and '\', so a"b becomes a\"b; '*' is left alone.
QString quoted(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    for (QChar c : value) {
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// Any link index other than 0 gives Or.
QString link(int index) { return index == 0 ? " && " : " || "; }

}  // namespace

// Example: attribute 0, op 5, value report and case-insensitive give
// kMDItemDisplayName="*report*"c. Op 3 puts the star only after the value, and op 4 only before
// it.
QString QueryBuilder::GetCommandFile(int attribute, int op, const QString& value, bool caseInsensitive) {
    const QString attr = kAttributes[attribute >= 0 && attribute < 5 ? attribute : 0];
    const QString v = quoted(value);
    QString term;
    switch (op) {
    case 1: term = "<\"" + v + "\""; break;
    case 2: term = ">\"" + v + "\""; break;
    case 3: term = "=\"" + v + "*\""; break;
    case 4: term = "=\"*" + v + "\""; break;
    case 5: term = "=\"*" + v + "*\""; break;
    default: term = "=\"" + v + "\""; break;
    }
    return attr + term + (caseInsensitive ? "c" : "");
}

std::optional<QString> QueryBuilder::GetCommandDate(int attribute, const QString& op, const QString& date) {
    const QString attr = kDateAttributes[attribute >= 0 && attribute < 3 ? attribute : 0];
    // Only the sheet's three operators can reach the text.
    const QString o = op == ">" || op == "<" ? op : QString(">=");
    static const struct {
        const char* text;
        const char* keyword;
    } kKeywords[] = {{"Today", "$time.today"},
                     {"Yesterday", "$time.yesterday"},
                     {"This week", "$time.this_week"},
                     {"This month", "$time.this_month"},
                     {"This year", "$time.this_year"}};
    // Keywords are matched after trimming and in any case, so " today " with operator "=" gives
    // attr>="$time.today".
    const QString typed = date.trimmed();
    for (const auto& k : kKeywords)
        if (typed.compare(k.text, Qt::CaseInsensitive) == 0) return attr + o + "\"" + k.keyword + "\"";
    auto d = ParseDate(typed);
    if (!d) return std::nullopt;
    // A parsed date enters in ISO form, for example attr<"$time.iso(2008-05-12)".
    return attr + o + "\"$time.iso(" + d->toString(Qt::ISODate) + ")\"";
}

QueryBuilder::Result QueryBuilder::build(const SearchCriteria& c) {
    QString q;
    const auto& r0 = c.rows[0];
    // Row 0 takes part whenever it has a value, whatever its box, and its closing parenthesis is
    // never read.
    if (!r0.value.isEmpty()) {
        q = GetCommandFile(r0.attribute, r0.op, r0.value, c.caseInsensitive);
        if (r0.parIn) q = "(" + q;
    }
    for (int i = 1; i <= 2; ++i) {
        const auto& r = c.rows[std::size_t(i)];
        if (!r.ticked || r.value.isEmpty()) continue;
        // No link goes before the first term: with row 0 empty, row 1's term starts the text and
        // its link menu is dropped.
        if (!q.isEmpty()) q += link(r.link);
        if (r.parIn) q += "(";
        q += GetCommandFile(r.attribute, r.op, r.value, c.caseInsensitive);
        if (r.parOut) q += ")";
    }
    if (c.dateTicked && !c.dateValue.isEmpty()) {
        auto term = GetCommandDate(c.dateAttribute, c.dateOp, c.dateValue);
        if (!term)
            return {QString(), "Date error ! \"" + c.dateValue +
                                   "\" is not a date. Type it as 2008-05-12, or choose a day in the list."};
        if (!q.isEmpty()) q += link(c.dateLink);
        q += *term;
        if (c.dateParOut) q += ")";
    }
    // Without criteria nothing runs, whatever the visibility asks: the
    // visibility clause alone would list every invisible item of the disk.
    if (q.isEmpty()) return {};
    if (c.visibility == 1) q = "(" + q + ") && kMDItemFSInvisible=\"1\"";
    else if (c.visibility == 2)
        q = "(" + q + ") || ((" + q + ") && kMDItemFSInvisible=\"1\")";
    return {q, QString()};
}

std::optional<QDate> QueryBuilder::ParseDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDate d = QDate::fromString(t, Qt::ISODate);
    const QLocale locale;
    if (!d.isValid()) d = locale.toDate(t, QLocale::ShortFormat);
    if (!d.isValid()) {
        // The short form often has a two-digit year; people type four.
        QString format = locale.dateFormat(QLocale::ShortFormat);
        // Example: dd/MM/yy becomes dd/MM/yyyy, so 12/05/2008 reads as 12 May 2008.
        if (!format.contains("yyyy")) format.replace("yy", "yyyy");
        d = locale.toDate(t, format);
    }
    if (!d.isValid()) d = locale.toDate(t, QLocale::LongFormat);
    for (const char* f : {"yyyy/M/d", "d/M/yyyy", "d.M.yyyy", "d MMMM yyyy", "MMMM d, yyyy"}) {
        if (d.isValid()) break;
        d = QDate::fromString(t, QString::fromLatin1(f));
    }
    if (!d.isValid()) return std::nullopt;
    return d;
}

}  // namespace search
