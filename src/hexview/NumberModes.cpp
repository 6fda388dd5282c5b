#include "hexview/NumberModes.h"

#include "platform/macfiles/MacRoman.h"
#include "platform/system/HexDigits.h"

#include <limits>

namespace hexview {

namespace {

int hexDigit(QChar c) { return platform::HexDigits::valueOf(c.unicode()); }

std::int64_t accumulate(std::int64_t v, int digit, int base) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (v > (kMax - digit) / base) return kMax;
    return v * base + digit;
}

bool allDigits(const QString& t, int base) {
    for (QChar c : t) {
        const int d = hexDigit(c);
        if (d < 0 || d >= base) return false;
    }
    return true;
}

QString padded(QString t, int width) {
    while (t.size() < width) t.prepend(QLatin1Char('0'));
    return t;
}

}  // namespace

QString NumberModes::name(int mode) {
    switch (mode) {
    case Hexa: return QStringLiteral("Hexa");
    case Decimal: return QStringLiteral("Decimal");
    case Ascii: return QStringLiteral("ASCII");
    default: return QString();
    }
}

QString NumberModes::byteHex(int byte) { return padded(hex(byte), 2); }

QString NumberModes::cellChar(int byte) { return byte >= 32 && byte <= 255 ? chr(byte) : QStringLiteral("."); }

QString NumberModes::chr(std::int64_t value) {
    if (value < 0 || value > 255) return QString(QChar(0xFFFD));
    if (value < 0x80) return QString(QChar(static_cast<char16_t>(value)));
    return QString(QChar(platform::kMacRomanHigh[value - 0x80]));
}

std::optional<int> NumberModes::asc(const QString& text) {
    if (text.isEmpty()) return 0;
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

QString NumberModes::fieldText(std::optional<std::uint8_t> byte, int mode) {
    switch (mode) {
    case Hexa: return byte ? byteHex(*byte) : QString();
    case Decimal: return str(byte.value_or(0));
    case Ascii: return chr(byte.value_or(0));
    default: return QString();
    }
}

std::optional<std::int64_t> NumberModes::fieldValue(const QString& text, int mode) {
    switch (mode) {
    case Hexa: return valHex(text);
    case Decimal: return val(text);
    case Ascii: {
        const auto c = asc(text);
        if (!c) return std::nullopt;
        return *c;
    }
    default: return std::nullopt;
    }
}

std::optional<std::uint8_t> NumberModes::byteOf(const QString& text, int mode) {
    std::optional<std::int64_t> v;
    switch (mode) {
    case Hexa:
        if (allDigits(text, 16)) v = valHex(text);
        break;
    case Decimal:
        if (allDigits(text, 10)) v = val(text);
        break;
    case Ascii: v = fieldValue(text, mode); break;
    default: break;
    }
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

QString NumberModes::convert(const QString& text, int from, int to) {
    if (from == to) return text;
    const auto v = fieldValue(text, from);
    if (!v) return text;
    switch (to) {
    case Hexa: return padded(hex(*v), 2);
    case Decimal: return padded(str(*v), 3);
    case Ascii: return chr(*v);
    default: return text;
    }
}

QString NumberModes::str(std::int64_t v) { return QString::number(v); }

QString NumberModes::hex(std::int64_t v) {
    // Negative values only come from typed text; they show as the 64-bit
    // two's complement, as the inspector's other bases do.
    return QString::number(static_cast<qulonglong>(v), 16).toUpper();
}

}  // namespace hexview
