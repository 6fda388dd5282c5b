/*
 * Converts between byte values and the texts of the number modes, whose record gives a base (16,
 * 10, or 0 for Mac Roman characters) and a width. Parsing stops at the first character outside its
 * base and saturates at the 64-bit maximum; byteOf adds the strict check that writing needs.
 */
#include "hexview/NumberModes.h"

#include "platform/macfiles/MacRoman.h"
#include "platform/system/HexDigits.h"

#include <limits>

namespace hexview {

namespace {

int hexDigit(QChar c) { return platform::HexDigits::valueOf(c.unicode()); }

std::int64_t accumulate(std::int64_t v, int digit, int base) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Checks before multiplying, so an overflowing value stays at the 64-bit maximum instead of
    // wrapping; later digits keep it there.
    if (v > (kMax - digit) / base) return kMax;
    return v * base + digit;
}

bool allDigits(const QString& t, int base) {
    for (QChar c : t) {
        const int d = hexDigit(c);
        // An empty text passes, so in byteOf an empty digit field reads as 0.
        if (d < 0 || d >= base) return false;
    }
    return true;
}

QString padded(QString t, int width) {
    while (t.size() < width) t.prepend(QLatin1Char('0'));
    return t;
}

}  // namespace

QString NumberModes::byteHex(int byte) { return padded(hex(byte), 2); }

QString NumberModes::cellChar(int byte) { return byte >= 32 && byte <= 255 ? chr(byte) : QStringLiteral("."); }

QString NumberModes::chr(std::int64_t value) {
    // Out-of-range values, such as a typed 300 converted to a character, show the replacement
    // character.
    if (value < 0 || value > 255) return QString(QChar(0xFFFD));
    if (value < 0x80) return QString(QChar(static_cast<char16_t>(value)));
    return QString(QChar(platform::kMacRomanHigh[value - 0x80]));
}

std::optional<int> NumberModes::asc(const QString& text) {
    // An empty field reads as 0; a character outside Mac Roman gives no value.
    if (text.isEmpty()) return 0;
    // A surrogate pair is read as one character before the lookup.
    const char32_t c = text.at(0).isHighSurrogate() && text.size() > 1 ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                                                                       : text.at(0).unicode();
    const int code = platform::macRomanCode(c);
    if (code < 0) return std::nullopt;
    return code;
}

std::int64_t NumberModes::val(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0 || d > 9) break;
        v = accumulate(v, d, 10);
    }
    return negative ? -v : v;
}

std::int64_t NumberModes::valHex(const QString& text) {
    std::int64_t v = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0) break;
        v = accumulate(v, d, 16);
    }
    return v;
}

namespace {

// A value in a base of digits (16 or 10), or as a character (0).
QString digitsOf(std::int64_t v, int base) {
    return base == 16 ? NumberModes::hex(v) : base == 10 ? NumberModes::str(v) : NumberModes::chr(v);
}

}  // namespace

QString NumberModes::fieldText(std::optional<std::uint8_t> byte, Mode mode) {
    // Past the file's end a hexadecimal field is empty; the others read 0.
    if (mode == Hexa) return byte ? byteHex(*byte) : QString();
    return digitsOf(byte.value_or(0), record(mode).base);
}

std::optional<std::int64_t> NumberModes::fieldValue(const QString& text, Mode mode) {
    switch (record(mode).base) {
    case 16: return valHex(text);
    case 10: return val(text);
    default: {
        const auto c = asc(text);
        if (!c) return std::nullopt;
        return *c;
    }
    }
}

std::optional<std::uint8_t> NumberModes::byteOf(const QString& text, Mode mode) {
    const int base = record(mode).base;
    // Character modes skip the digit check; a digit mode refuses stray characters such as "1g"
    // that fieldValue would only stop at.
    if (base != 0 && !allDigits(text, base)) return std::nullopt;
    const std::optional<std::int64_t> v = fieldValue(text, mode);
    // Anything outside 0 to 255, or a character outside Mac Roman, is not a byte.
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

QString NumberModes::convert(const QString& text, Mode from, Mode to) {
    if (from == to) return text;
    const auto v = fieldValue(text, from);
    // A text with no value in the old mode stays as it is.
    if (!v) return text;
    const Record& r = record(to);
    return r.base == 0 ? chr(*v) : padded(digitsOf(*v, r.base), r.width);
}

QString NumberModes::str(std::int64_t v) { return QString::number(v); }

// Upper-case digits without padding: 255 gives FF, 7 gives 7.
QString NumberModes::hex(std::int64_t v) {
    // Negative values only come from typed text; they show as the 64-bit
    // two's complement, as the inspector's other bases do.
    return QString::number(static_cast<qulonglong>(v), 16).toUpper();
}

}  // namespace hexview
