#pragma once
// Builds the records of a member being added: its central directory header,
// its local header, and the fields both take once the data is written.
#include <cstdint>
#include <optional>
#include <string>

namespace zip {

// What a member's records say of it besides its name and extra field.
struct MemberRecordFields {
    std::uint32_t hostMadeBy;
    std::uint16_t flags;
    std::uint16_t method;
    std::optional<std::int64_t> modified;  // Unix seconds
    std::uint32_t size;
};

class ZipRecordBuilder {
public:
    // The version this writer needs and claims to be made by (2.0).
    static constexpr std::uint8_t kVersion = 20;
    static constexpr std::uint32_t kMsDosFolderAttribute = 0x10;

    // The central record before the data is written: CRC-32, compressed
    // size and local header offset still zero.
    static std::string centralRecord(const MemberRecordFields& fields, const std::string& name,
                                     const std::string& extra);
    // MS-DOS time and date of a moment in local time (0, 0 for none).
    static void dosTimeDate(std::optional<std::int64_t> when, std::uint32_t& time, std::uint32_t& date);
    // The local header, name and extra field that go before the data, made
    // from the central record. The compressed size of a deflated member is
    // not known yet: zero until localPatch's bytes are written over it.
    static std::string localHeader(const std::string& central, const std::string& name, const std::string& extra);
    // The CRC-32 and compressed size, which stand together in the local
    // header: the bytes to write at localPatchOffset() from its start.
    static std::string localPatch(std::uint32_t crc, std::uint32_t compressedSize);
    static std::size_t localPatchOffset();
    // The fields the central record takes once the data is written.
    static void completeCentral(std::string& central, std::uint32_t crc, std::uint32_t compressedSize,
                                std::uint32_t localOffset);
};

}  // namespace zip
