#pragma once
// The zip records' fixed parts: signatures, field offsets and limits, with
// little-endian field access for the records the writing side builds and
// patches in place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/ByteOrder.h"

namespace zip::record {

inline std::uint32_t get32(std::string_view s, std::size_t off) { return platform::bytes::le32(s, off); }
inline std::uint16_t get16(std::string_view s, std::size_t off) { return platform::bytes::le16(s, off); }
inline void put16(std::string& s, std::size_t off, std::uint32_t v) { platform::bytes::putLe16(s, off, v); }
inline void put32(std::string& s, std::size_t off, std::uint32_t v) { platform::bytes::putLe32(s, off, v); }

constexpr std::uint32_t kLocalSignature = 0x04034B50u;
constexpr std::uint32_t kCentralSignature = 0x02014B50u;
constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// Record counts are 16 bits in the end record; sizes and offsets 32 bits,
// and members are refused from 2 GiB on, as readers take sizes as signed.
constexpr std::int64_t kMaxRecords = 65535;
constexpr std::int64_t kMaxMemberSize = 0x7FFFFFFF;
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFll;

// The local file header before each member's data; name and extra field follow.
namespace localHeaderOffsets {
enum : std::size_t {
    kSignature = 0,
    kVersionNeeded = 4,
    kFlags = 6,
    kMethod = 8,
    kTime = 10,
    kDate = 12,
    kCrc = 14,
    kCompressedSize = 18,
    kSize = 22,
    kNameLength = 26,
    kExtraLength = 28,
    kFixedSize = 30
};
}  // namespace localHeaderOffsets

// The central directory header; name, extra field and comment follow.
namespace centralHeaderOffsets {
enum : std::size_t {
    kSignature = 0,
    kVersionMadeBy = 4,
    kHostMadeBy = 5,
    kVersionNeeded = 6,
    kFlags = 8,
    kMethod = 10,
    kTime = 12,
    kDate = 14,
    kCrc = 16,
    kCompressedSize = 20,
    kSize = 24,
    kNameLength = 28,
    kExtraLength = 30,
    kCommentLength = 32,
    kDiskStart = 34,
    kInternalAttributes = 36,
    kExternalAttributes = 38,
    kLocalHeaderOffset = 42,
    kFixedSize = 46
};
}  // namespace centralHeaderOffsets

// The end of central directory record; the archive comment follows.
namespace endRecordOffsets {
enum : std::size_t {
    kSignature = 0,
    kDiskNumber = 4,
    kDirectoryDisk = 6,
    kDiskRecords = 8,
    kRecords = 10,
    kDirectorySize = 12,
    kDirectoryOffset = 16,
    kCommentLength = 20,
    kFixedSize = 22
};
}  // namespace endRecordOffsets

}  // namespace zip::record
