#pragma once
// Writes one member's data into the archive after its local header, with
// progress on the entry: bytes a folder walk deflated ahead go as they are;
// otherwise the caller's streams are read a chunk at a time and deflated
// here. A MacBinary member is its 128-byte header, then the data fork and
// the resource fork, each padded to a multiple of 128 bytes.
#include <cstdint>
#include <future>

#include "zip/MacBinaryHeader.h"
#include "zip/MemberDeflater.h"

namespace zip {

class ArchiveStream;
class SeqDataInputStream;
class ZipEntry;
class ZipProgressNotifier;

class MemberDataWriter {
public:
    enum class Outcome { Written, Aborted, DataNotOpened, RsrcNotOpened, WriteFailed, ReadShort };

    struct Source {
        SeqDataInputStream* data = nullptr;
        std::int64_t dataLength = 0;
        SeqDataInputStream* rsrc = nullptr;
        std::int64_t rsrcLength = 0;
        const MacBinaryBlock* macBinary = nullptr;  // null: the data stream is the member
        const std::shared_future<MemberDeflater::Deflated>* ahead = nullptr;
    };

    // The length of a MacBinary member with forks of these lengths.
    static std::int64_t macBinaryLength(std::int64_t dataLength, std::int64_t rsrcLength);

    // Data starts at `start` of `stream`; the streams are read `chunk`
    // bytes at a time.
    MemberDataWriter(ArchiveStream& stream, std::int64_t start, std::int64_t chunk, ZipProgressNotifier* monitor,
                     ZipEntry& entry);

    // Writes the `total` bytes of the member.
    Outcome Write(const Source& source, std::int64_t total);

    std::uint32_t crc() const { return crc_; }
    std::int64_t CompressedSize() const { return compressed_; }
    // Where the member's data ends: the next member or the directory starts there.
    std::int64_t end() const { return start_ + compressed_; }

private:
    void writeAhead(const MemberDeflater::Deflated& ahead);
    Outcome deflateStreams(const Source& source);
    Outcome deflateMacBinary(const Source& source, MemberDeflater& deflater);
    void copy(SeqDataInputStream& from, std::int64_t length, MemberDeflater& deflater);
    void padFork(std::int64_t length, MemberDeflater& deflater);
    void progress(std::int64_t done);

    ArchiveStream& stream_;
    std::int64_t start_;
    std::int64_t chunk_;
    ZipProgressNotifier* monitor_;
    ZipEntry& entry_;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    // The first chunk after the MacBinary header is that much shorter, so
    // that later chunks end where they would without it.
    std::int64_t reduction_ = 0;
    bool abort_ = false;
    bool writeFailed_ = false;
    std::uint32_t crc_ = 0;
    std::int64_t compressed_ = 0;
};

}  // namespace zip
