#pragma once
// Bytes that do not compress and in which no two places look alike, so a
// copy from the wrong offset, a cut, or a member stored for a deflated one
// shows; the same seed gives the same bytes on every run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// `seed` must not be 0 (xorshift stays at 0).
inline std::string scrambledBytes(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

}  // namespace testsupport
