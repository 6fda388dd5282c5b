#pragma once
// A member's local header as it stands before the member's data, and the
// checks that hold it against the member's central record before anything
// is decoded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zip {

class ZipEntry;

class ZipLocalHeader {
public:
    static constexpr std::size_t kLength = 30;

    // The header in the first `got` of `bytes` (kLength bytes, zero past
    // `got`) of a header at `offset`; nullopt when the signature is missing.
    static std::optional<ZipLocalHeader> parse(const unsigned char* bytes, std::size_t got, std::int64_t offset);

    // Sizes and CRC-32 that follow the data (flag bit 3) are only in the
    // central record: they are taken from there.
    void takeLateFields(const ZipEntry& entry);
    // Why the member is not decoded: the headers disagree, or it asks for
    // what is not supported. Empty when it may be decoded.
    std::string refusal(const ZipEntry& entry) const;

    bool deflated() const;

    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::int64_t compressedSize = 0;
    std::int64_t size = 0;
    std::int64_t localSize = 0;  // the size the local header itself gives
    std::int64_t dataOffset = 0;
};

}  // namespace zip
