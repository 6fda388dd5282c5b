#pragma once
// File contents the zip benchmarks generate: text-like, incompressible and
// repetitive, the three kinds a user's folders mix.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zipbench {

// kind 0 text-like, 1 incompressible, 2 repetitive.
inline std::string makeContent(std::size_t size, int kind, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed | 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (kind == 0) s[i] = "etaoin shrdlu\n0123456789,.;"[x % 27];
        else if (kind == 1) s[i] = static_cast<char>(x & 0xFF);
        else s[i] = static_cast<char>('A' + (i / 4096) % 26);
    }
    return s;
}

} // namespace zipbench
