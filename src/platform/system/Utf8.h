#pragma once
// A code point written as UTF-8, the form every name and text the program
// keeps is in, whatever encoding it was read from, and read back.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One character read from UTF-8: its code point and its length in bytes.
// A length of 0 says the bytes there are no character: a stray continuation
// byte or lead byte, a sequence cut short or broken, an overlong form, a
// surrogate or a value past U+10FFFF. What such a byte becomes (skipped,
// U+FFFD, "?", a refusal) is the caller's to decide.
struct DecodedUtf8 {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character starting at s[i]; i < s.size().
inline DecodedUtf8 decodeUtf8(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) length = 2, code = b0 & 0x1F, least = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        length = 3, code = b0 & 0x0F, least = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        length = 4, code = b0 & 0x07, least = 0x10000;
    else
        return {};
    if (length > s.size() - i) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {};
        code = (code << 6) | (b & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

}  // namespace platform
