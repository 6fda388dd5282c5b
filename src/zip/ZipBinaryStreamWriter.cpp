/*
 * Forwards each chunk to the archive stream, skipping the first discardLeadingBytes bytes however
 * many chunks they span, and counts only the bytes it writes; when enabled, the CRC covers every
 * byte received, skipped ones included.
 */
#include "zip/ZipBinaryStreamWriter.h"

#include "platform/system/Crc32.h"
#include "zip/ArchiveStream.h"

namespace zip {

ZipBinaryStreamWriter::ZipBinaryStreamWriter(ArchiveStream& stream, std::int32_t discard)
    : binstream(stream), discardLeadingBytes(discard) {}

void ZipBinaryStreamWriter::Write(const std::string& data) {
    if (calcCRC) crc_ = platform::Crc32(data, crc_);
    const auto len = static_cast<std::int64_t>(data.size());
    if (discardLeadingBytes <= 0) {
        binstream.Write(data);
        written += len;
    } else if (len < discardLeadingBytes) {
        discardLeadingBytes -= len;
    } else {
        // Example: with 10 bytes still to drop, a 25-byte chunk writes its bytes 10 to 24, 15 in
        // all.
        binstream.Write(data.substr(static_cast<std::size_t>(discardLeadingBytes)));
        written += len - discardLeadingBytes;
        discardLeadingBytes = 0;
    }
}

}  // namespace zip
