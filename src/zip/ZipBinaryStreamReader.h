#pragma once
// Presents a prefix, a byte range of the archive stream and a suffix as one
// continuous input for the compression component: the decoder hands a raw
// deflate member to the gzip inflater this way, between a made-up gzip header
// and trailer.
#include <cstdint>
#include <string>

#include "platform/system/IStreamReader.h"

namespace zip {

class ArchiveStream;

class ZipBinaryStreamReader : public platform::IStreamReader {
public:
    static constexpr std::int32_t kNothingLeft = -39;

    // `stream` stands at the first byte of the range; it is neither
    // positioned nor closed here.
    ZipBinaryStreamReader(ArchiveStream& stream, std::int64_t rangeLength, std::string prefix, std::string suffix);

    std::string Read(std::int32_t count) override;
    std::int32_t LastError() override { return errCode; }
    std::int32_t ErrorValue() { return LastError(); }
    std::int64_t Remaining() const { return leftToRead; }

private:
    std::string fetch(std::int64_t count);

    ArchiveStream& theStream;
    std::int32_t errCode = 0;
    std::int64_t leftToRead = 0;
    std::string prefixStr;
    std::string suffixStr;
    std::int64_t prefixLen = 0;
    std::int64_t suffixLen = 0;
    std::int64_t streamLen = 0;
};

}  // namespace zip
