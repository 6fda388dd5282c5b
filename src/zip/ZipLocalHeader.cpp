#include "zip/ZipLocalHeader.h"

#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

std::optional<ZipLocalHeader> ZipLocalHeader::Parse(const unsigned char* bytes, std::size_t got,
                                                    std::int64_t offset) {
    if (got < 4 || platform::bytes::le32(bytes + localHeader::kSignature) != kLocalSignature) return std::nullopt;
    const auto field16 = [&](std::size_t at) { return platform::bytes::le16(bytes + at); };
    const auto field32 = [&](std::size_t at) { return platform::bytes::le32(bytes + at); };
    ZipLocalHeader h;
    h.flags = field16(localHeader::kFlags);
    h.method = field16(localHeader::kMethod);
    h.crc = field32(localHeader::kCrc);
    h.compressedSize = field32(localHeader::kCompressedSize);
    h.size = field32(localHeader::kSize);
    h.localSize = h.size;
    h.dataOffset = offset + static_cast<std::int64_t>(kLength) + field16(localHeader::kNameLength) +
                   field16(localHeader::kExtraLength);
    return h;
}

void ZipLocalHeader::TakeLateFields(const ZipEntry& entry) {
    if (!(flags & kFlagDataDescriptor)) return;
    crc = entry.RecordUInt32(centralHeader::kCrc);
    compressedSize = entry.RecordUInt32(centralHeader::kCompressedSize);
    size = entry.RecordUInt32(centralHeader::kSize);
}

std::string ZipLocalHeader::Refusal(const ZipEntry& entry) const {
    const std::uint16_t centralFlags = entry.RecordUInt16(centralHeader::kFlags);
    if (method != entry.RecordUInt16(centralHeader::kMethod) || crc != entry.RecordUInt32(centralHeader::kCrc) ||
        compressedSize != entry.RecordUInt32(centralHeader::kCompressedSize) ||
        size != entry.RecordUInt32(centralHeader::kSize) ||
        (flags != centralFlags &&
         // Flags read as a signed 16-bit value; all bits set would read as
         // the "read them yourself" value, and can never match anyway.
         (flags == 0xFFFF || !entry.Data()->isFakeEntry(entry.z_Header(), static_cast<std::int16_t>(flags)))))
        return "File Headers mismatch";
    if (flags & kFlagEncrypted) return "Unsupported format (encrypted)";
    if (!Deflated() && method != kMethodStored)
        return "Unsupported compression method (" + std::to_string(method) + ")";
    return std::string();
}

bool ZipLocalHeader::Deflated() const { return method == kMethodDeflated; }

}  // namespace zip
