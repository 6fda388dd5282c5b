/*
 * Writes one member's data into the archive stream from offset `start_`, either as a block
 * deflated ahead or by reading the source streams in chunks and passing them through a
 * MemberDeflater. The deflater's sink writes each finished block at a running offset. A MacBinary
 * member feeds its 128-byte header, then the data fork, then the resource fork, each fork padded
 * with zeros to a multiple of 128. Write reports progress through the notifier and picks its
 * outcome in this order: abort, failed write, short read. Afterwards crc, CompressedSize and end
 * describe what was written.
 */
#include "zip/MemberDataWriter.h"

#include <algorithm>

#include "zip/ArchiveStream.h"
#include "zip/SeqDataInputStream.h"
#include "zip/ZipProgressNotifier.h"

namespace zip {

namespace {

constexpr std::int64_t kMacBinaryHeader = 128;

// Rounds up to a multiple of 128: 200 gives 256, 128 stays 128, 0 stays 0.
std::int64_t pad128(std::int64_t x) { return (x + 127) & ~static_cast<std::int64_t>(127); }

}  // namespace

std::int64_t MemberDataWriter::macBinaryLength(std::int64_t dataLength, std::int64_t rsrcLength) {
    // For example, forks of 200 and 0 bytes give 128 + 256 + 0 = 384.
    return kMacBinaryHeader + pad128(dataLength) + pad128(rsrcLength);
}

MemberDataWriter::MemberDataWriter(ArchiveStream& stream, std::int64_t start, std::int64_t chunk,
                                   ZipProgressNotifier* monitor, ZipEntry& entry)
    : stream_(stream), start_(start), chunk_(chunk), monitor_(monitor), entry_(entry) {}

void MemberDataWriter::progress(std::int64_t done) {
    monitor_->EntryProgress(entry_, static_cast<std::int32_t>(total_), static_cast<std::int32_t>(done), abort_);
}

MemberDataWriter::Outcome MemberDataWriter::Write(const Source& source, std::int64_t total) {
    total_ = total;
    if (monitor_) progress(0);
    // The ahead result already holds the whole member deflated, but it is only used for a member
    // without a MacBinary header.
    if (!abort_ && source.ahead && !source.macBinary) {
        writeAhead(source.ahead->get());
    } else if (!abort_) {
        const Outcome streams = deflateStreams(source);
        if (streams != Outcome::Written) return streams;
    }
    if (monitor_) progress(total_);
    if (abort_) return Outcome::Aborted;
    // A failed write ends the reading early: it is the cause to report.
    if (writeFailed_) return Outcome::WriteFailed;
    if (done_ != total_) return Outcome::ReadShort;
    return Outcome::Written;
}

void MemberDataWriter::writeAhead(const MemberDeflater::Deflated& ahead) {
    // On a failed ahead block nothing is written and done_ stays 0, so Write returns ReadShort
    // unless total is zero.
    if (!ahead.ok) return;
    done_ = static_cast<std::int64_t>(ahead.size);
    crc_ = ahead.crc;
    compressed_ = static_cast<std::int64_t>(ahead.output.size());
    stream_.setPosition(start_);
    writeFailed_ = !stream_.Write(ahead.output);
}

// Written, or the stream that would not open.
MemberDataWriter::Outcome MemberDataWriter::deflateStreams(const Source& source) {
    std::int64_t at = start_;
    // The sink keeps its own offset `at` and seeks to it before every block, so blocks land back
    // to back from start_.
    MemberDeflater deflater([&](const std::string& out) {
        stream_.setPosition(at);
        if (!stream_.Write(out)) return false;
        at += static_cast<std::int64_t>(out.size());
        return true;
    });
    if (source.macBinary) {
        const Outcome forks = deflateMacBinary(source, deflater);
        if (forks != Outcome::Written) return forks;
    } else {
        if (!source.data->Open()) return Outcome::DataNotOpened;
        copy(*source.data, total_, deflater);
        source.data->Close();
    }
    writeFailed_ = !deflater.finish();
    crc_ = deflater.crc();
    compressed_ = static_cast<std::int64_t>(deflater.bytesOut());
    // The blocks written must end exactly at start_ + compressed_; any other end counts as a
    // failed write.
    if (!writeFailed_ && at != end()) writeFailed_ = true;
    return Outcome::Written;
}

MemberDataWriter::Outcome MemberDataWriter::deflateMacBinary(const Source& source, MemberDeflater& deflater) {
    // The header goes through the deflater like data, and reduction_ shortens the first data chunk
    // by 128 bytes.
    deflater.Write(std::string(reinterpret_cast<const char*>(source.macBinary->data()), kMacBinaryHeader));
    done_ = kMacBinaryHeader;
    reduction_ = kMacBinaryHeader;
    if (source.data) {
        if (!source.data->Open()) return Outcome::DataNotOpened;
        copy(*source.data, source.dataLength, deflater);
        source.data->Close();
    }
    // Padding follows the declared fork length even when there is no data stream.
    padFork(source.dataLength, deflater);
    if (source.rsrc && !abort_) {
        if (!source.rsrc->Open()) return Outcome::RsrcNotOpened;
        copy(*source.rsrc, source.rsrcLength, deflater);
        source.rsrc->Close();
    }
    padFork(source.rsrcLength, deflater);
    return Outcome::Written;
}

void MemberDataWriter::copy(SeqDataInputStream& from, std::int64_t length, MemberDeflater& deflater) {
    std::int64_t remaining = length;
    while (remaining > 0 && !abort_ && !deflater.failed()) {
        // With a chunk_ of 65536, the first chunk after a MacBinary header asks for 65408 bytes.
        const std::int64_t want = std::min(remaining, chunk_ - reduction_);
        reduction_ = 0;
        const std::string chunk = from.Read(want);
        deflater.Write(chunk);
        remaining -= want;
        done_ += static_cast<std::int64_t>(chunk.size());
        if (monitor_ && done_ < total_) progress(done_);
        // remaining falls by the amount requested, not by the amount received. A short read stops
        // here, done_ then falls short of total_, and Write returns ReadShort.
        if (chunk.size() < static_cast<std::size_t>(want)) break;  // the source ran dry
    }
}

void MemberDataWriter::padFork(std::int64_t length, MemberDeflater& deflater) {
    // A 300-byte fork gets 384 - 300 = 84 zero bytes.
    const std::int64_t padding = pad128(length) - length;
    if (padding <= 0) return;
    deflater.Write(std::string(static_cast<std::size_t>(padding), '\0'));
    done_ += padding;
}

}  // namespace zip
