/*
 * Converts classic Mac name bytes to UTF-8. The MacRoman path maps bytes itself, using a 128-entry
 * table for the upper half, while other script codes go through iconv with a named source
 * encoding. The result is optional because iconv may lack an encoding or fail on the bytes; the
 * MacRoman path always yields a string.
 */
#include "platform/MacTextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// Entry b - 0x80 is the code point for byte b; every entry fits in 16 bits, so appendUtf8 never
// needs a four-byte form.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Writes one, two or three bytes by code point range; for example c = 0x100 gives 0xC4 0x80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<std::string> viaIconv(const char* from, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = bytes;
    // Allows four output bytes per input byte plus slack; output that would not fit makes iconv
    // fail, and the result is then empty.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Unconvertible or truncated input, or input left over, gives nullopt rather than partial
    // text.
    if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

} // namespace

std::string macRomanToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // The reserve is only a starting size; three-byte code points grow the string past it.
    for (unsigned char b : bytes) appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kMacRomanHigh[b - 0x80]));
    return out;
}

std::optional<std::string> macNameToUtf8(const std::string& bytes, std::int32_t scriptCode) {
    // With bit 0x80 clear, the low bits are not consulted and MacRoman is used; otherwise the low
    // seven bits pick the encoding, and unlisted values give nullopt.
    if ((scriptCode & 0x80) == 0) return macRomanToUtf8(bytes);
    switch (scriptCode & 0x7F) {
    case 0: return macRomanToUtf8(bytes);
    case 1: return viaIconv("SHIFT_JIS", bytes);
    case 2: return viaIconv("BIG5", bytes);
    case 3: return viaIconv("EUC-KR", bytes);
    case 7: return viaIconv("MAC-CYRILLIC", bytes);
    case 25: return viaIconv("EUC-CN", bytes);
    default: return std::nullopt;
    }
}

} // namespace platform
