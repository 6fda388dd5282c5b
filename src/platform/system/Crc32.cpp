#include "platform/system/Crc32.h"

#include <zlib.h>

namespace platform {

std::uint32_t Crc32(std::string_view bytes, std::uint32_t running) {
    uLong crc = running;
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    // zlib takes a 32-bit length; feed larger inputs in slices.
    while (left > 0) {
        const uInt n = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace platform
