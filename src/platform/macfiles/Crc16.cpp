/*
 * Computes the MacBinary II header CRC with a compile-time table, where entry i holds byte i run
 * through eight steps of the polynomial. Each input byte then costs a single lookup.
 */
#include "platform/macfiles/Crc16.h"

#include <array>

namespace platform {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
        t[i] = c;
    }
    return t;
}
constexpr auto kTable = makeTable();

}  // namespace

std::uint16_t Crc16_MemoryBlock(const std::uint8_t* block, std::size_t offset, std::size_t length,
                                std::uint16_t start) {
    std::uint16_t crc = start;
    const std::uint8_t* p = block + offset;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

}  // namespace platform
