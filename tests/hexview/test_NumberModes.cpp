/*
 * Checks the byte conversions behind the hex viewer's fields and grid. NumberModes writes one byte
 * as field text in hexadecimal, decimal or character mode. byteOf reads a field's text back to a
 * byte, and convert rewrites a field's text when its mode changes. ByteInspector gives the five
 * notations of one value, and KeyFilter sorts key presses per mode into accepted, refused and
 * ignored. The round-trip test ties fieldText, convert and byteOf together over every byte and
 * every pair of modes.
 */
#include "hexview/ByteInspector.h"
#include "hexview/KeyFilter.h"
#include "hexview/NumberModes.h"

#include <gtest/gtest.h>

#include <Qt>

using namespace hexview;

namespace {

using M = NumberModes;

// An absent byte gives a different field in each mode: empty text in Hexa, "0" in Decimal and the
// NUL character in Ascii. fieldText does not pad decimals ("10"), unlike convert. Bytes above 127
// in Ascii mode come out as the Mac Roman characters the case comments name.
TEST(NumberModes, FieldTextOfAByteByMode) {
    struct Case {
        std::optional<std::uint8_t> byte;
        M::Mode mode;
        QString text;
    } cases[] = {
        {0x0A, M::Hexa, "0A"},
        {0xFF, M::Hexa, "FF"},
        {std::nullopt, M::Hexa, ""},
        {0x0A, M::Decimal, "10"},
        {0xFF, M::Decimal, "255"},
        {5, M::Decimal, "5"},
        {std::nullopt, M::Decimal, "0"},
        {0x41, M::Ascii, "A"},
        {0x09, M::Ascii, "\t"},
        {0x00, M::Ascii, QString(QChar(0))},
        {std::nullopt, M::Ascii, QString(QChar(0))},
        {0xA5, M::Ascii, QString(QChar(0x2022))},  // the Mac Roman bullet
        {0xDB, M::Ascii, QString(QChar(0x20AC))},  // the euro sign
    };
    // value_or(0) lets the absent-byte cases print a number in the failure message too.
    for (const Case& c : cases)
        EXPECT_EQ(M::fieldText(c.byte, c.mode), c.text)
            << int(c.byte.value_or(0)) << " mode " << M::name(c.mode).toStdString();
}

// byteHex always gives two uppercase digits. cellChar shows 31 as "." but passes 32 and 127
// through unchanged, and shows 0x80 as U+00C4 rather than as itself.
TEST(NumberModes, GridCellsOfABytes) {
    EXPECT_EQ(M::byteHex(10), "0A");
    EXPECT_EQ(M::byteHex(255), "FF");
    EXPECT_EQ(M::cellChar(31), ".");
    EXPECT_EQ(M::cellChar(32), " ");
    EXPECT_EQ(M::cellChar(127), QString(QChar(127)));
    EXPECT_EQ(M::cellChar(0x80), QString(QChar(0x00C4)));
}

// Each of the 256 bytes is checked through every ordered pair of modes, a mode to itself included.
// The converted text must read back to the same byte, and so must the text converted back. Padding
// may change along the way ("10" becomes "010") but the value never does.
TEST(NumberModes, EveryByteSurvivesEveryChangeOfMode) {
    for (int b = 0; b < 256; ++b) {
        for (const M::Record& from : M::kModes) {
            const QString start = M::fieldText(static_cast<std::uint8_t>(b), from.mode);
            for (const M::Record& to : M::kModes) {
                SCOPED_TRACE(std::to_string(b) + " " + from.name + "->" + to.name);
                const QString there = M::convert(start, from.mode, to.mode);
                EXPECT_EQ(M::byteOf(there, to.mode), std::optional<std::uint8_t>(b));
                EXPECT_EQ(M::byteOf(M::convert(there, to.mode, from.mode), from.mode), std::optional<std::uint8_t>(b));
            }
        }
    }
}

// convert pads decimal to three digits and hexadecimal to two, but leaves text as it is when both
// modes are the same ("5" stays "5"). Empty text counts as zero, lowercase hex is read, and Ascii
// "AB" converts by its first character. Values past a byte keep every digit: decimal "300" becomes
// "12C", which byteOf later refuses.
TEST(NumberModes, ConversionTable) {
    struct Case {
        QString text;
        M::Mode from, to;
        QString result;
    } cases[] = {
        {"00", M::Hexa, M::Decimal, "000"},
        {"0A", M::Hexa, M::Decimal, "010"},
        {"41", M::Hexa, M::Decimal, "065"},
        {"FF", M::Hexa, M::Decimal, "255"},
        {"010", M::Decimal, M::Hexa, "0A"},
        {"5", M::Decimal, M::Hexa, "05"},
        {"5", M::Decimal, M::Decimal, "5"},
        {"05", M::Hexa, M::Decimal, "005"},
        {"41", M::Hexa, M::Ascii, "A"},
        {"A", M::Ascii, M::Decimal, "065"},
        {"AB", M::Ascii, M::Hexa, "41"},
        {"300", M::Decimal, M::Hexa, "12C"},
        {"", M::Hexa, M::Decimal, "000"},
        {"", M::Decimal, M::Hexa, "00"},
        {"", M::Hexa, M::Ascii, QString(QChar(0))},
        {"f", M::Hexa, M::Decimal, "015"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::convert(c.text, c.from, c.to), c.result)
            << c.text.toStdString() << " " << M::name(c.from).toStdString() << "->" << M::name(c.to).toStdString();
}

// Decimal 300 turned into a character must stay unreadable as a byte even after a further change
// to Hexa, not collapse to 0. Characters outside Mac Roman are refused as well, including U+00A6,
// which Latin-1 has.
TEST(NumberModes, ValuesBeyondAByteStayInvalidThroughChangesOfMode) {
    const QString chr300 = M::convert("300", M::Decimal, M::Ascii);
    EXPECT_FALSE(M::byteOf(chr300, M::Ascii));
    EXPECT_FALSE(M::byteOf(M::convert(chr300, M::Ascii, M::Hexa), M::Hexa)) << "never silently 0";
    const QString han = QString(QChar(0x4E2D));
    EXPECT_FALSE(M::byteOf(han, M::Ascii)) << "not a Mac Roman character";
    EXPECT_FALSE(M::byteOf(M::convert(han, M::Ascii, M::Decimal), M::Decimal));
    EXPECT_FALSE(M::byteOf(QString(QChar(0x00A6)), M::Ascii)) << "Latin-1 but not Mac Roman";
}

// Empty text writes 0 in every mode. Refused text gives an empty optional: "1FF" in hex and "256"
// in decimal exceed a byte, and a non-digit or a sign is refused. A decimal too long for any
// integer type must also be refused rather than wrap into a byte.
TEST(NumberModes, WhatAFieldWrites) {
    struct Case {
        QString text;
        M::Mode mode;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        {"A", M::Hexa, 10},
        {"f", M::Hexa, 15},
        {"FF", M::Hexa, 255},
        {"", M::Hexa, 0},
        {"1FF", M::Hexa, {}},
        {"G", M::Hexa, {}},
        {"10", M::Decimal, 10},
        {"", M::Decimal, 0},
        {"255", M::Decimal, 255},
        {"256", M::Decimal, {}},
        {"300", M::Decimal, {}},
        {"-1", M::Decimal, {}},
        {"1A", M::Decimal, {}},
        {"A", M::Ascii, 65},
        {"", M::Ascii, 0},
        {QString(QChar(0x2022)), M::Ascii, 0xA5},
        {"99999999999999999999999", M::Decimal, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::byteOf(c.text, c.mode), c.byte) << c.text.toStdString() << " " << M::name(c.mode).toStdString();
}

// The notations are binary padded to eight digits, octal to four, hex to two, decimal to three,
// and a character. Past a byte they widen: 300 gives nine binary digits and "12C", and its
// character is U+FFFD. No value gives default-constructed Texts.
TEST(ByteInspector, FiveNotations) {
    struct Case {
        std::int64_t v;
        ByteInspector::Texts t;
    } cases[] = {
        {5, {"00000101", "0005", "05", "005", QString(QChar(5))}},
        {255, {"11111111", "0377", "FF", "255", QString(QChar(0x02C7))}},
        {31, {"00011111", "0037", "1F", "031", QString(QChar(31))}},
        {65, {"01000001", "0101", "41", "065", "A"}},
        {300, {"100101100", "0454", "12C", "300", QString(QChar(0xFFFD))}},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteInspector::texts(c.v), c.t) << c.v;
    EXPECT_EQ(ByteInspector::texts(std::nullopt), ByteInspector::Texts{});
}

// Hexa accepts 0-9 and a-f in either case plus Tab. It refuses other printable keys, Backspace,
// arrows and Return. Decimal refuses letters, while Ascii accepts any character, Backspace too. A
// modifier key alone, or any key held with Control or Alt, is ignored in every mode. The keypad
// modifier does not count, so keypad 7 is accepted.
TEST(KeyFilter, DecisionsByMode) {
    using D = KeyFilter::Decision;
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    struct Case {
        int key, mods;
        QString text;
        M::Mode mode;
        D d;
    } cases[] = {
        {Qt::Key_0, none, "0", M::Hexa, D::Accept},
        {Qt::Key_9, none, "9", M::Hexa, D::Accept},
        {Qt::Key_A, none, "a", M::Hexa, D::Accept},
        {Qt::Key_F, shift, "F", M::Hexa, D::Accept},
        {Qt::Key_G, none, "g", M::Hexa, D::Refuse},
        {Qt::Key_Minus, none, "-", M::Hexa, D::Refuse},
        {Qt::Key_Space, none, " ", M::Hexa, D::Refuse},
        {Qt::Key_Backspace, none, "\b", M::Hexa, D::Refuse},
        {Qt::Key_Left, none, "", M::Hexa, D::Refuse},
        {Qt::Key_Return, none, "\r", M::Hexa, D::Refuse},
        {Qt::Key_Tab, none, "\t", M::Hexa, D::Accept},
        {Qt::Key_Backtab, shift, "", M::Decimal, D::Accept},
        {Qt::Key_A, none, "a", M::Decimal, D::Refuse},
        {Qt::Key_5, none, "5", M::Decimal, D::Accept},
        {Qt::Key_Backspace, none, "\b", M::Ascii, D::Accept},
        {Qt::Key_G, none, "g", M::Ascii, D::Accept},
        {Qt::Key_Shift, shift, "", M::Hexa, D::Ignore},
        {Qt::Key_Control, ctrl, "", M::Decimal, D::Ignore},
        {Qt::Key_Alt, Qt::AltModifier, "", M::Hexa, D::Ignore},
        {Qt::Key_Meta, Qt::MetaModifier, "", M::Hexa, D::Ignore},
        {Qt::Key_CapsLock, none, "", M::Hexa, D::Ignore},
        {Qt::Key_AltGr, none, "", M::Decimal, D::Ignore},
        {Qt::Key_S, ctrl, "\x13", M::Hexa, D::Ignore},
        {Qt::Key_H, ctrl, "\x08", M::Decimal, D::Ignore},
        {Qt::Key_1, Qt::AltModifier, "1", M::Hexa, D::Ignore},
        {Qt::Key_V, ctrl, "\x16", M::Ascii, D::Ignore},
        {Qt::Key_7, Qt::KeypadModifier, "7", M::Decimal, D::Accept},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFilter::decide(c.key, c.mods, c.text, c.mode), c.d)
            << "key " << std::hex << c.key << " mods " << c.mods << " mode " << M::name(c.mode).toStdString();
}

}  // namespace
