/*
 * Produces a new member's records in the order writing needs them. centralRecord comes first and
 * localHeader is copied from it. Once the data is written, localPatch supplies bytes for the local
 * header and completeCentral fills the central record. Both records start zero-filled, so any
 * field not set stays 0.
 */
#include "zip/ZipRecordBuilder.h"

#include <algorithm>
#include <ctime>

#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

void ZipRecordBuilder::dosTimeDate(std::optional<std::int64_t> when, std::uint32_t& time, std::uint32_t& date) {
    time = 0;
    date = 0;
    if (!when) return;
    const auto t = static_cast<std::time_t>(*when);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return;
    const int year = tm.tm_year + 1900;
    // Seconds are halved into bits 0-4, minutes go to bits 5-10 and hours to bits 11-15. For
    // example, 14:30:46 gives 23 + 30*32 + 14*2048 = 29655.
    time = static_cast<std::uint32_t>(tm.tm_sec / 2 + tm.tm_min * 32 + tm.tm_hour * 2048) & 0xFFFF;
    // Day goes in bits 0-4, month (1-12) in bits 5-8, and years since 1980 from bit 9 up. Years
    // before 1980 clamp to 0, and the mask keeps the value to 16 bits.
    date = static_cast<std::uint32_t>(tm.tm_mday + (tm.tm_mon + 1) * 32 + std::max(0, year - 1980) * 512) & 0xFFFF;
}

std::string ZipRecordBuilder::centralRecord(const MemberRecordFields& f, const std::string& name,
                                            const std::string& extra) {
    std::uint32_t time = 0, date = 0;
    dosTimeDate(f.modified, time, date);
    // Only the 46 fixed bytes are returned. The name and extra field are not appended, only their
    // lengths recorded, and comment length, disk and internal attributes stay 0.
    std::string rec(centralHeaderOffsets::kFixedSize, '\0');
    put32(rec, centralHeaderOffsets::kSignature, kCentralSignature);
    rec[centralHeaderOffsets::kVersionMadeBy] = static_cast<char>(kVersion);
    rec[centralHeaderOffsets::kHostMadeBy] = static_cast<char>(f.hostMadeBy & 0xFF);
    put16(rec, centralHeaderOffsets::kVersionNeeded, kVersion);
    put16(rec, centralHeaderOffsets::kFlags, f.flags);
    put16(rec, centralHeaderOffsets::kMethod, f.method);
    put16(rec, centralHeaderOffsets::kTime, time);
    put16(rec, centralHeaderOffsets::kDate, date);
    put32(rec, centralHeaderOffsets::kSize, f.size);
    put16(rec, centralHeaderOffsets::kNameLength, static_cast<std::uint32_t>(name.size()));
    put16(rec, centralHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(extra.size()));
    // Folders are marked with the MS-DOS folder attribute; nothing else is
    // claimed of the member's attributes.
    if (!name.empty() && name.back() == '/')
        put32(rec, centralHeaderOffsets::kExternalAttributes, kMsDosFolderAttribute);
    return rec;
}

std::string ZipRecordBuilder::localHeader(const std::string& central, const std::string& name,
                                          const std::string& extra) {
    std::string local(localHeaderOffsets::kFixedSize, '\0');
    put32(local, localHeaderOffsets::kSignature, kLocalSignature);
    // Version needed, flags, method, time and date stand in the same order
    // in both records.
    local.replace(localHeaderOffsets::kVersionNeeded, localHeaderOffsets::kCrc - localHeaderOffsets::kVersionNeeded,
                  central, centralHeaderOffsets::kVersionNeeded,
                  centralHeaderOffsets::kCrc - centralHeaderOffsets::kVersionNeeded);
    const std::uint32_t size = get32(central, centralHeaderOffsets::kSize);
    const bool stored = get16(central, centralHeaderOffsets::kMethod) == kMethodStored;
    // Stored data is written as it is, so its compressed size equals its size. For any other
    // method the compressed size is unknown until the data is written.
    put32(local, localHeaderOffsets::kCompressedSize, stored ? size : 0);
    put32(local, localHeaderOffsets::kSize, size);
    put16(local, localHeaderOffsets::kNameLength, static_cast<std::uint32_t>(name.size()));
    put16(local, localHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(extra.size()));
    return local + name + extra;
}

std::string ZipRecordBuilder::localPatch(std::uint32_t crc, std::uint32_t compressedSize) {
    std::string patch(localHeaderOffsets::kSize - localHeaderOffsets::kCrc, '\0');
    put32(patch, 0, crc);
    // The patch starts at the CRC-32, so the compressed size goes at 18 - 14 = 4. The 8 bytes end
    // where the uncompressed size begins.
    put32(patch, localHeaderOffsets::kCompressedSize - localHeaderOffsets::kCrc, compressedSize);
    return patch;
}

std::size_t ZipRecordBuilder::localPatchOffset() { return localHeaderOffsets::kCrc; }

void ZipRecordBuilder::completeCentral(std::string& central, std::uint32_t crc, std::uint32_t compressedSize,
                                       std::uint32_t localOffset) {
    put32(central, centralHeaderOffsets::kCrc, crc);
    put32(central, centralHeaderOffsets::kCompressedSize, compressedSize);
    put32(central, centralHeaderOffsets::kLocalHeaderOffset, localOffset);
}

}  // namespace zip
