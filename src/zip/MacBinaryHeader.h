#pragma once
// The 128-byte MacBinary II/III header that carries a whole Macintosh file's
// information (type, creator, Finder flags, dates, name, fork lengths) in
// front of its two forks. All multi-byte fields are big-endian.
//
// Stream layout: header, data fork padded with zeros to a multiple of 128,
// resource fork padded likewise. No secondary header is written or skipped.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zip {

using MacBinaryBlock = std::array<std::uint8_t, 128>;

class MacBinaryHeader {
public:
    // Field offsets.
    enum : std::size_t {
        kOldVersion = 0,
        kNameLength = 1,
        kName = 2,
        kType = 65,
        kCreator = 69,
        kFinderFlagsHigh = 73,
        kZero74 = 74,
        kProtected = 81,
        kZero82 = 82,
        kDataLength = 83,
        kRsrcLength = 87,
        kCreationDate = 91,
        kModificationDate = 95,
        kCommentLength = 99,
        kFinderFlagsLow = 101,
        kSignature = 102,
        kScriptCode = 106,
        kExtendedFlags = 107,
        kWriterVersion = 122,
        kMinimumVersion = 123,
        kCRC = 124,
        kReserved126 = 126,
    };
    static constexpr std::uint32_t kMBINSignature = 0x6D42494E;  // "mBIN"
    static constexpr std::uint32_t kMac1904ToUnix = 2082844800u;

    // 0 not a header, 1 MacBinary I (only with MacBinary I detection on),
    // 2 MacBinary II, 3 MacBinary III, 4 a later version.
    static int level(const MacBinaryBlock& hdr, bool supportMB1);
    // CRC-16 of the first count bytes (XMODEM), 0..65535.
    static std::int32_t CRC(const std::uint8_t* bytes, std::size_t count);

    // Offset of the resource fork within the stream.
    static std::uint32_t resourceForkOffset(std::uint32_t dataLength) { return (dataLength + 255u) & 0xFFFFFF80u; }

    // Dates in the header are unsigned 32-bit seconds since 1904-01-01 local time.
    static std::int32_t dblToLong(double seconds);
    static double uLongToDouble(std::int32_t field);

    // Makes a header. Throws platform::RuntimeException for an empty name.
    // itemPath may be empty (no item). When an item is given and macName
    // equals the item's own name, the script code of its Finder information is
    // used and its Finder flags copied (high byte AND 0xFE); without Finder
    // information the flags say "invisible" (0x40) when the item is.
    static MacBinaryBlock make(std::int32_t dataLength, std::int32_t rsrcLength, const std::string& macName,
                               const std::string& type, const std::string& creator,
                               std::optional<double> creationSeconds, std::optional<double> modificationSeconds,
                               const std::string& itemPath);
    // The same for an existing item, with its own lengths, name, type,
    // creator and dates (creation date when the file system keeps one).
    static MacBinaryBlock makeForItem(const std::string& itemPath);
    // The same with given fork lengths and name.
    static MacBinaryBlock makeForItem(const std::string& itemPath, std::int32_t dataLength, std::int32_t rsrcLength,
                                      const std::string& macName);

    // Big-endian helpers.
    static std::uint32_t get32(const MacBinaryBlock& h, std::size_t off);
    static std::uint16_t get16(const MacBinaryBlock& h, std::size_t off);
    static void put32(MacBinaryBlock& h, std::size_t off, std::uint32_t v);
    static void put16(MacBinaryBlock& h, std::size_t off, std::uint16_t v);

    static MacBinaryBlock fromBytes(std::string_view first128);
};

}  // namespace zip
