#pragma once
// The CRC-32 of the zip and gzip formats, continued from a running value so
// that feeding data in pieces gives the same result as feeding it whole.
#include <cstdint>
#include <string_view>

namespace platform {

std::uint32_t Crc32(std::string_view bytes, std::uint32_t running = 0);

}  // namespace platform
