#include "platform/qt/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

// Every place that shows a name or a path shows the same text for the same
// bytes: ASCII as it is, UTF-8 decoded, anything else as U+FFFD, one a byte
// that starts no valid sequence.
TEST(DisplayText, ShowsTheBytesAsTheTreeAndTheMessagesDo) {
    const QString r(QChar(0xFFFD));
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"", ""},
        {"Report 2024.pdf", "Report 2024.pdf"},
        {"a b 'q' ;$x\n", "a b 'q' ;$x\n"},
        {"caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"/home/\xe2\x82\xac/\xf0\x9f\x93\x81", QString::fromUtf8("/home/\xe2\x82\xac/\xf0\x9f\x93\x81")},
        {"caf\xe9", "caf" + r},
        {"\xff\xfe raw", r + r + " raw"},
        {"\xc0\xaf", r + r},               // overlong
        {"\xed\xa0\x80", r + r + r},       // a surrogate
        {"cut \xe2\x82", "cut " + r + r},  // a sequence cut short
        {"mixed \xc3\xa9\xff", QString::fromUtf8("mixed \xc3\xa9") + r},
        // U+009C, which Qt would draw as the separator of variants of the
        // name, showing only one of them.
        {"short\xc2\x9c" + std::string(300, 'x') +
             "\xc2\x9c"
             "end",
         "short" + r + QString(300, 'x') + r + "end"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::displayText(c.bytes), c.shown) << c.bytes;
}
