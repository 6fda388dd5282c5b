/*
 * Turns the raw bytes of a name into printable text and back again. visibleName writes invalid
 * UTF-8 bytes and unseen characters as \xHH, one escape per byte, and control characters that have
 * a letter as \n, \t and so on. A backslash becomes \\, so nameFromVisible can undo every escape
 * without confusing it with a literal one.
 */
#include "platform/identity/VisibleName.h"

#include "platform/system/HexDigits.h"
#include "platform/system/Utf8.h"

namespace platform {

namespace {

// The letter of a control character's short escape, 0 when it has none.
char shortEscape(char32_t c) {
    switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    case '\\': return '\\';
    default: return 0;
    }
}

char32_t fromShortEscape(char letter) {
    for (const char32_t c : {U'\a', U'\b', U'\t', U'\n', U'\v', U'\f', U'\r', U'\\'})
        if (shortEscape(c) == letter) return c;
    return 0;
}

// This covers C0 controls, DEL and C1 controls, and the Unicode line and paragraph separators.
bool drawnUnseen(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void appendByteEscape(std::string& out, unsigned char b) {
    out += "\\x";
    out += HexDigits::upper[b >> 4];
    out += HexDigits::upper[b & 15];
}

}  // namespace

std::string visibleName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const DecodedUtf8 d = decodeUtf8(bytes, i);
        // A length of 0 means no character was decoded at i. That single byte is escaped, and the
        // scan moves on by one byte.
        if (d.length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (const char letter = shortEscape(d.code)) {
            out += '\\';
            out += letter;
        } else if (drawnUnseen(d.code)) {
            // U+2028 takes three bytes in UTF-8, so it becomes three \xHH escapes.
            for (std::size_t k = 0; k < d.length; ++k) appendByteEscape(out, static_cast<unsigned char>(bytes[i + k]));
        } else {
            out.append(bytes, i, d.length);
        }
        i += d.length;
    }
    return out;
}

std::optional<std::string> nameFromVisible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end is refused.
        if (++i == text.size()) return std::nullopt;
        if (text[i] == 'x') {
            const int high = i + 1 < text.size() ? HexDigits::valueOf(static_cast<unsigned char>(text[i + 1])) : -1;
            const int low = i + 2 < text.size() ? HexDigits::valueOf(static_cast<unsigned char>(text[i + 2])) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            // For example, "\x7F" gives 7*16+15 = 127.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (const char32_t c = fromShortEscape(text[i])) {
            // Every short-escape character is below 0x80, so it fits in one byte.
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace platform
