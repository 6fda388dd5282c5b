#pragma once
// CRC-16 as MacBinary II defines its header checksum: polynomial 0x1021,
// most significant bit first, no final inversion (the XMODEM CRC), continued
// from the start value the caller gives.
#include <cstddef>
#include <cstdint>

namespace platform {

std::uint16_t Crc16_MemoryBlock(const std::uint8_t* block, std::size_t offset, std::size_t length, std::uint16_t start);

}  // namespace platform
