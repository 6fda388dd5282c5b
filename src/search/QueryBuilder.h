#pragma once
// Turns the search sheet's values into one metadata query text.
//
// Values are placed between double quotes with every '"' and '\' escaped,
// so no typed value can end its quotes early and change what the rest of
// the text means; a typed "*" stays a wildcard.
#include "search/SearchCriteria.h"

#include <QDate>
#include <QString>

#include <optional>

namespace search {

class QueryBuilder {
public:
    // The term of one criteria row.
    static QString GetCommandFile(int attribute, int op, const QString& value, bool caseInsensitive);
    // The term of the date row; nothing when the date text is neither a
    // keyword nor a date.
    static std::optional<QString> GetCommandDate(int attribute, const QString& op, const QString& date);

    struct Result {
        QString query;  // empty: nothing to run
        QString error;  // not empty: refuse the search with this message
    };
    static Result build(const SearchCriteria& criteria);

    // Dates as people type them: ISO (2008-05-12), the locale's short and
    // long forms, and day/month/year with "/" or ".".
    static std::optional<QDate> ParseDate(const QString& text);
};

}  // namespace search
