/*
 * Reads a local header's fixed 30 bytes into plain fields and then checks them against the
 * member's central record. For a member with flag bit 3, takeLateFields overwrites the local
 * CRC-32 and sizes with the central values. Calling it before refusal lets those comparisons
 * agree.
 */
#include "zip/ZipLocalHeader.h"

#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

std::optional<ZipLocalHeader> ZipLocalHeader::parse(const unsigned char* bytes, std::size_t got, std::int64_t offset) {
    if (got < 4 || platform::bytes::le32(bytes + localHeaderOffsets::kSignature) != kLocalSignature)
        return std::nullopt;
    const auto field16 = [&](std::size_t at) { return platform::bytes::le16(bytes + at); };
    const auto field32 = [&](std::size_t at) { return platform::bytes::le32(bytes + at); };
    ZipLocalHeader h;
    h.flags = field16(localHeaderOffsets::kFlags);
    h.method = field16(localHeaderOffsets::kMethod);
    h.crc = field32(localHeaderOffsets::kCrc);
    h.compressedSize = field32(localHeaderOffsets::kCompressedSize);
    h.size = field32(localHeaderOffsets::kSize);
    // Kept before takeLateFields can replace size with the central record's value.
    h.localSize = h.size;
    // Data starts after the fixed header, the name and the extra field. A header at offset 100
    // with an 8-byte name and no extra field has its data at 138.
    h.dataOffset = offset + static_cast<std::int64_t>(kLength) + field16(localHeaderOffsets::kNameLength) +
                   field16(localHeaderOffsets::kExtraLength);
    return h;
}

void ZipLocalHeader::takeLateFields(const ZipEntry& entry) {
    if (!(flags & kFlagDataDescriptor)) return;
    crc = entry.recordUInt32(centralHeaderOffsets::kCrc);
    compressedSize = entry.recordUInt32(centralHeaderOffsets::kCompressedSize);
    size = entry.recordUInt32(centralHeaderOffsets::kSize);
}

std::string ZipLocalHeader::refusal(const ZipEntry& entry) const {
    const std::uint16_t centralFlags = entry.recordUInt16(centralHeaderOffsets::kFlags);
    // The checks run in order: disagreement with the central record, then encryption, then method.
    // An encrypted member whose headers disagree therefore reports the mismatch. Differing flags
    // pass only when the archive data's isFakeEntry accepts them for this entry.
    if (method != entry.recordUInt16(centralHeaderOffsets::kMethod) ||
        crc != entry.recordUInt32(centralHeaderOffsets::kCrc) ||
        compressedSize != entry.recordUInt32(centralHeaderOffsets::kCompressedSize) ||
        size != entry.recordUInt32(centralHeaderOffsets::kSize) ||
        (flags != centralFlags &&
         // Flags read as a signed 16-bit value; all bits set would read as
         // the "read them yourself" value, and can never match anyway.
         (flags == 0xFFFF || !entry.data()->isFakeEntry(entry.z_Header(), static_cast<std::int16_t>(flags)))))
        return "File Headers mismatch";
    if (flags & kFlagEncrypted) return "Unsupported format (encrypted)";
    if (!deflated() && method != kMethodStored)
        return "Unsupported compression method (" + std::to_string(method) + ")";
    return std::string();
}

bool ZipLocalHeader::deflated() const { return method == kMethodDeflated; }

}  // namespace zip
