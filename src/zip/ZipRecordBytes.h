#pragma once
// Little-endian field access for the zip records the writing side builds and
// patches in place.
#include <cstdint>
#include <string>

namespace zip::record {

inline std::uint32_t get32(const std::string& s, std::size_t off) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[off + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
inline std::uint16_t get16(const std::string& s, std::size_t off) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[off]) |
                                      (static_cast<unsigned char>(s[off + 1]) << 8));
}
inline void put16(std::string& s, std::size_t off, std::uint32_t v) {
    s[off] = static_cast<char>(v & 0xFF);
    s[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[off + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr std::uint32_t kLocalSignature = 0x04034B50u;
constexpr std::uint32_t kCentralSignature = 0x02014B50u;
constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
// Record counts are 16 bits in the end record; sizes and offsets 32 bits,
// and members are refused from 2 GiB on, as readers take sizes as signed.
constexpr std::int64_t kMaxRecords = 65535;
constexpr std::int64_t kMaxMemberSize = 0x7FFFFFFF;
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFll;

}  // namespace zip::record
