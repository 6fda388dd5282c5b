#include "zip/ZipRecordBuilder.h"

#include <algorithm>
#include <ctime>

#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

void ZipRecordBuilder::DosTimeDate(std::optional<std::int64_t> when, std::uint32_t& time, std::uint32_t& date) {
    time = 0;
    date = 0;
    if (!when) return;
    const auto t = static_cast<std::time_t>(*when);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return;
    const int year = tm.tm_year + 1900;
    time = static_cast<std::uint32_t>(tm.tm_sec / 2 + tm.tm_min * 32 + tm.tm_hour * 2048) & 0xFFFF;
    date = static_cast<std::uint32_t>(tm.tm_mday + (tm.tm_mon + 1) * 32 + std::max(0, year - 1980) * 512) & 0xFFFF;
}

std::string ZipRecordBuilder::CentralRecord(const MemberRecordFields& f, const std::string& name,
                                            const std::string& extra) {
    std::uint32_t time = 0, date = 0;
    DosTimeDate(f.modified, time, date);
    std::string rec(centralHeader::kFixedSize, '\0');
    put32(rec, centralHeader::kSignature, kCentralSignature);
    rec[centralHeader::kVersionMadeBy] = static_cast<char>(kVersion);
    rec[centralHeader::kHostMadeBy] = static_cast<char>(f.hostMadeBy & 0xFF);
    put16(rec, centralHeader::kVersionNeeded, kVersion);
    put16(rec, centralHeader::kFlags, f.flags);
    put16(rec, centralHeader::kMethod, f.method);
    put16(rec, centralHeader::kTime, time);
    put16(rec, centralHeader::kDate, date);
    put32(rec, centralHeader::kSize, f.size);
    put16(rec, centralHeader::kNameLength, static_cast<std::uint32_t>(name.size()));
    put16(rec, centralHeader::kExtraLength, static_cast<std::uint32_t>(extra.size()));
    // Folders are marked with the MS-DOS folder attribute; nothing else is
    // claimed of the member's attributes.
    if (!name.empty() && name.back() == '/') put32(rec, centralHeader::kExternalAttributes, kMsDosFolderAttribute);
    return rec;
}

std::string ZipRecordBuilder::LocalHeader(const std::string& central, const std::string& name,
                                          const std::string& extra) {
    std::string local(localHeader::kFixedSize, '\0');
    put32(local, localHeader::kSignature, kLocalSignature);
    // Version needed, flags, method, time and date stand in the same order
    // in both records.
    local.replace(localHeader::kVersionNeeded, localHeader::kCrc - localHeader::kVersionNeeded, central,
                  centralHeader::kVersionNeeded, centralHeader::kCrc - centralHeader::kVersionNeeded);
    const std::uint32_t size = get32(central, centralHeader::kSize);
    const bool stored = get16(central, centralHeader::kMethod) == kMethodStored;
    put32(local, localHeader::kCompressedSize, stored ? size : 0);
    put32(local, localHeader::kSize, size);
    put16(local, localHeader::kNameLength, static_cast<std::uint32_t>(name.size()));
    put16(local, localHeader::kExtraLength, static_cast<std::uint32_t>(extra.size()));
    return local + name + extra;
}

std::string ZipRecordBuilder::LocalPatch(std::uint32_t crc, std::uint32_t compressedSize) {
    std::string patch(localHeader::kSize - localHeader::kCrc, '\0');
    put32(patch, 0, crc);
    put32(patch, localHeader::kCompressedSize - localHeader::kCrc, compressedSize);
    return patch;
}

std::size_t ZipRecordBuilder::LocalPatchOffset() { return localHeader::kCrc; }

void ZipRecordBuilder::CompleteCentral(std::string& central, std::uint32_t crc, std::uint32_t compressedSize,
                                       std::uint32_t localOffset) {
    put32(central, centralHeader::kCrc, crc);
    put32(central, centralHeader::kCompressedSize, compressedSize);
    put32(central, centralHeader::kLocalHeaderOffset, localOffset);
}

}  // namespace zip
