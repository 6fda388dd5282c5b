#include "platform/qt/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

// Every place that shows a name or a path shows the same text for the same
// bytes: printable ASCII as it is, UTF-8 decoded, and each control
// character and byte that is no UTF-8 as its escape (platform::visibleName),
// so the ASCII a folder of 100,000 names is mostly made of takes the same
// rule as the rest.
TEST(DisplayText, ShowsTheBytesAsTheTreeAndTheMessagesDo) {
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"", ""},
        {"Report 2024.pdf", "Report 2024.pdf"},
        {"a b 'q' ;$x\n", "a b 'q' ;$x\\n"},
        {"tab\tbel\a del\x7f", "tab\\tbel\\a del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"/home/\xe2\x82\xac/\xf0\x9f\x93\x81", QString::fromUtf8("/home/\xe2\x82\xac/\xf0\x9f\x93\x81")},
        {"caf\xe9", "caf\\xE9"},
        {"\xff\xfe raw", "\\xFF\\xFE raw"},
        {"mixed \xc3\xa9\xff", QString::fromUtf8("mixed \xc3\xa9") + "\\xFF"},
        // U+009C, which Qt would draw as the separator of variants of the
        // name, showing only one of them.
        {"short\xc2\x9c" + std::string(300, 'x') +
             "\xc2\x9c"
             "end",
         "short\\xC2\\x9C" + QString(300, 'x') + "\\xC2\\x9Cend"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::displayText(c.bytes), c.shown) << c.bytes;
}
