#pragma once
// The three notations of the row fields (hexadecimal, decimal, character)
// and the conversions between them. Characters are Mac Roman both ways, from
// the one table, so a byte shown as a character reads back as the same byte.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace hexview {

class NumberModes {
public:
    enum class Mode { Hexa, Decimal, Ascii };
    using enum Mode;

    // What sets a mode apart: its menu item and caption, the base of its
    // digits (0 for the character itself) and how many digits a converted
    // field shows.
    struct Record {
        Mode mode;
        const char* name;
        int base;
        int width;
    };
    // Every mode, in the order of the mode menu.
    static constexpr std::array<Record, 3> kModes{{
        {Hexa, "Hexa", 16, 2},
        {Decimal, "Decimal", 10, 3},
        {Ascii, "ASCII", 0, 1},
    }};
    static const Record& record(Mode mode) { return kModes[static_cast<std::size_t>(mode)]; }

    // The menu item and caption of a mode: "Hexa", "Decimal", "ASCII".
    static QString name(Mode mode) { return QString::fromLatin1(record(mode).name); }

    // Two upper-case hexadecimal digits: 0A, FF.
    static QString byteHex(int byte);
    // The grid's character of a byte: Mac Roman from 32 up, "." below.
    static QString cellChar(int byte);

    // The Mac Roman character of a value from 0 to 255; beyond a byte it is
    // U+FFFD, which no notation reads back as a byte, so a value too large
    // never turns into a valid one by a change of mode.
    static QString chr(std::int64_t value);
    // The Mac Roman code of the first character; 0 for an empty text;
    // std::nullopt for a character Mac Roman lacks.
    static std::optional<int> asc(const QString& text);

    // The number a text spells: leading blanks, a sign, then decimal digits
    // up to the first other character (0 when none); saturated to 64 bits.
    static std::int64_t val(const QString& text);
    // The same for hexadecimal digits, no sign ("&h" followed by the text).
    static std::int64_t valHex(const QString& text);

    // The field text of a row's byte in a mode (std::nullopt: past the
    // file's end on the last row): hexadecimal "0A" or "", decimal "10" or
    // "0", the character itself or the character of code 0.
    static QString fieldText(std::optional<std::uint8_t> byte, Mode mode);

    // The value a field text stands for in a mode; std::nullopt for a
    // character that Mac Roman lacks.
    static std::optional<std::int64_t> fieldValue(const QString& text, Mode mode);

    // The byte a field text writes, or std::nullopt when the text is not a
    // value from 0 to 255 written in the mode's own digits. An empty field
    // writes 0, as it reads.
    static std::optional<std::uint8_t> byteOf(const QString& text, Mode mode);

    // A field text re-expressed from one mode in another, with the zeros in
    // front that the new notation uses (two hexadecimal digits, three
    // decimal). A character Mac Roman lacks stays as it was: it has no
    // number, and a row holding it is refused when written.
    static QString convert(const QString& text, Mode from, Mode to);

    // Decimal and hexadecimal digits of a value, without leading zeros.
    static QString str(std::int64_t v);
    static QString hex(std::int64_t v);
};

}  // namespace hexview
