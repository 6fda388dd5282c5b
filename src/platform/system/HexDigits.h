#pragma once
// Hexadecimal digits, written and read: one table for every dump, key and
// escape the program writes, one rule for every digit it reads.
#include <string>

namespace platform {

struct HexDigits {
    static constexpr char lower[] = "0123456789abcdef";
    static constexpr char upper[] = "0123456789ABCDEF";

    // The value of a digit of either case; -1 for any other character.
    static constexpr int valueOf(char32_t c) {
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
        return -1;
    }
    // Whether `count` characters from `from` are all lower-case digits (and there).
    static bool allLower(const std::string& s, std::size_t from, std::size_t count) {
        if (from + count > s.size()) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
        return true;
    }
    // Appends the byte as two lower-case digits.
    static void appendByte(std::string& out, unsigned char b) {
        out += lower[b >> 4];
        out += lower[b & 15];
    }
};

}  // namespace platform
