#pragma once
// Receives the compressor's output, drops a number of leading bytes (the
// gzip header), writes the rest to the archive stream at its position, counts
// what it wrote and, when asked, keeps a CRC-32 of everything it was given.
#include <cstdint>
#include <string>

#include "platform/system/IStreamWriter.h"

namespace zip {

class ArchiveStream;

class ZipBinaryStreamWriter : public platform::IStreamWriter {
public:
    ZipBinaryStreamWriter(ArchiveStream& stream, std::int32_t discardLeadingBytes);

    void Write(const std::string& data) override;
    std::int32_t LastError() override { return 0; }
    std::int32_t ErrorValue() { return LastError(); }
    void Close() {}
    std::int64_t BytesWritten() const { return written; }
    void EnableCRCCalculation() { calcCRC = true; }
    std::uint32_t CRC() const { return crc_; }

private:
    ArchiveStream& binstream;
    std::int64_t discardLeadingBytes;
    std::int64_t written = 0;
    std::uint32_t crc_ = 0;
    bool calcCRC = false;
};

}  // namespace zip
