#pragma once
// The values of the search sheet that enter the query text, as the sheet
// leaves them: three criteria rows and the date row.
#include <QString>

#include <array>

namespace search {

struct SearchCriteria {
    struct Row {
        QString value;        // as typed
        int attribute = 0;    // 0 Name, 1 Size, 2 Content, 3 Type, 4 Creator
        int op = 0;           // 0 "=", 1 "<", 2 ">", 3 begins, 4 ends, 5 contains
        bool ticked = false;  // rows 1 and 2 only; row 0 takes part whenever it has a value
        int link = 0;         // rows 1 and 2: 0 "And", 1 "Or"
        bool parIn = false;
        bool parOut = false;  // rows 1 and 2 only
    };
    std::array<Row, 3> rows;
    bool caseInsensitive = true;

    bool dateTicked = false;
    int dateLink = 0;
    int dateAttribute = 0;  // 0 Creation, 1 Modification, 2 Last use
    QString dateOp = "=";   // the operator's own text: "=", ">" or "<"
    QString dateValue = "Today";
    bool dateParOut = false;

    int visibility = 0;  // 0 visible, 1 invisible, 2 both
};

}  // namespace search
