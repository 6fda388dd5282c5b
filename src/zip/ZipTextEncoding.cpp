/*
 * Converts names between UTF-8 and three single-byte code pages. Each code page is a 128-entry
 * table for bytes 0x80-0xFF, and lower bytes map to themselves. upperHalf picks the table, and a
 * null table (UTF8) makes both conversions return the input unchanged. Decoding to UTF-8 is one
 * lookup per byte. Encoding validates each UTF-8 sequence, then searches the table, writing '?'
 * for anything it cannot map. marksUtf8Name separately checks whether a name, under the UTF8
 * choice, is valid UTF-8 with non-ASCII bytes.
 */
#include "zip/ZipTextEncoding.h"

#include "platform/macfiles/MacRoman.h"
#include "platform/system/Utf8.h"

#include <algorithm>
#include <array>

namespace zip {

namespace {

// The upper halves of the single-byte code pages, as Unicode code points.
constexpr char16_t kCP437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
constexpr char16_t kCP1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The table index is the byte minus 0x80. UTF8 has no table and yields nullptr, which both
// conversions treat as a pass-through.
const char16_t* upperHalf(ZipTextEncoding e) {
    switch (e) {
    case ZipTextEncoding::DOSLatinUS: return kCP437;
    case ZipTextEncoding::WinLatin1: return kCP1252;
    case ZipTextEncoding::MacRoman: return platform::kMacRomanHigh;
    case ZipTextEncoding::UTF8: break;
    }
    return nullptr;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
std::size_t decodeUTF8(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // The lead byte gives the sequence length and its payload bits. min is the least value that
    // length may encode, so overlong forms are refused below.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else
        return 0;
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so it decodes
    // with length 2. Surrogates and values past 0x10FFFF are refused.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string convertToUtF8(std::string_view bytes, ZipTextEncoding from) {
    const char16_t* table = upperHalf(from);
    if (!table) return std::string(bytes);
    std::string out;
    // Twice the input size is only a reservation hint; the string still grows as needed.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        platform::appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(table[b - 0x80]));
    }
    return out;
}

std::string convertFromUtF8(std::string_view text, ZipTextEncoding to) {
    const char16_t* table = upperHalf(to);
    if (!table) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUTF8(text, i, c);
        // An invalid sequence costs one '?' and a one-byte step. Decoding therefore resumes at the
        // very next byte rather than skipping the whole bad sequence.
        if (len == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        i += len;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char found = '?';
        // A linear search of the 128 entries, where the first match gives the byte. A code point
        // absent from the table becomes '?'.
        for (int k = 0; k < 128; ++k) {
            if (table[k] == c) {
                found = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(found);
    }
    return out;
}

namespace {

bool hasHighBytes(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

bool isValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Here n counts continuation bytes, so the last one sits at i + n and must be below size.
        // For C3 A9 at i = 0, that needs 1 < 2.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Indexed by n: the least code point each continuation count may encode.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

bool marksUtf8Name(ZipTextEncoding encoding, const std::string& name) {
    // All three conditions must hold. An all-ASCII name gives false even under UTF8, since bytes
    // below 0x80 are the same in every encoding here. Invalid UTF-8 also gives false.
    return encoding == ZipTextEncoding::UTF8 && hasHighBytes(name) && isValidUtf8(name);
}

}  // namespace zip
