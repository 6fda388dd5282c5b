/*
 * Drives zlib for one gzip stream in one direction, chosen at construction. Reading pulls
 * compressed blocks from the reader through fillInput and inflates them into the caller's buffer.
 * Writing deflates each Write into 64 KiB blocks passed to the writer, and Close adds the member's
 * trailer. error_ is sticky: once it is non-zero, reads and writes produce nothing, and kStreamEnd
 * ends reading the same way.
 */
#include "platform/system/ZStream.h"

#include <zlib.h>

#include <cstring>

#include "platform/system/IStreamReader.h"
#include "platform/system/IStreamWriter.h"

namespace platform {

namespace {
// Input is pulled from the reader in blocks of this size so zlib sees long
// runs of compressed data; output blocks of the deflater have the same size.
constexpr std::int32_t kBlock = 64 * 1024;
// windowBits 15 with gzip framing.
constexpr int kGzipWindowBits = 15 + 16;
}  // namespace

struct ZStream::State {
    z_stream z{};
    bool initialised = false;
    std::string in;  // the input block zlib currently reads from
};

ZStream::ZStream(bool write, IStreamWriter* writer, IStreamReader* reader)
    : s_(std::make_unique<State>()), write_(write), writer_(writer), reader_(reader) {
    int rc;
    if (write_) {
        rc = deflateInit2(&s_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    } else {
        rc = inflateInit2(&s_->z, kGzipWindowBits);
    }
    if (rc != Z_OK) {
        // Any other init failure is reported as Z_STREAM_ERROR.
        error_ = rc == Z_MEM_ERROR ? Z_MEM_ERROR : Z_STREAM_ERROR;
        return;
    }
    s_->initialised = true;
    // Without the stream its direction needs, zlib stays initialised, so the destructor still ends
    // it, but error_ blocks every later call.
    if ((write_ && !writer_) || (!write_ && !reader_)) error_ = Z_STREAM_ERROR;
}

ZStream::~ZStream() {
    if (!s_->initialised) return;
    if (write_) deflateEnd(&s_->z);
    else
        inflateEnd(&s_->z);
}

bool ZStream::fillInput() {
    s_->in = reader_->Read(kBlock);
    // A reader error of -39 is let through like 0, and its empty block then stops input.
    if (reader_->LastError() != 0 && reader_->LastError() != -39) {
        // For example, a reader error of -1 becomes -101, below every zlib code.
        error_ = -100 + reader_->LastError();
        return false;
    }
    s_->z.next_in = reinterpret_cast<Bytef*>(s_->in.data());
    s_->z.avail_in = static_cast<uInt>(s_->in.size());
    // An empty block returns false, which readInto takes as input ending inside the stream.
    return !s_->in.empty();
}

std::string ZStream::Read(std::int32_t count) {
    std::string out;
    if (count <= 0) return out;
    out.resize(static_cast<std::size_t>(count));
    out.resize(readInto(out.data(), out.size()));
    return out;
}

std::size_t ZStream::readInto(char* dst, std::size_t count) {
    if (write_ || !s_->initialised || error_ != 0 || count == 0) return 0;
    z_stream& z = s_->z;
    z.next_out = reinterpret_cast<Bytef*>(dst);
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !fillInput()) {
            // This is set only when fillInput recorded nothing itself, so a reader failure keeps
            // its -100-based code.
            if (error_ == 0) error_ = kTruncatedInput;  // the input ended inside the stream
            break;
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            error_ = kStreamEnd;
            break;
        }
        if (rc == Z_NEED_DICT) {
            error_ = Z_DATA_ERROR;
            break;
        }
        // Z_BUF_ERROR only means no progress this round, so the loop fetches more input and goes
        // on.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error_ = rc;
            break;
        }
    }
    // Returns the bytes produced: count 100 with 40 output slots left unfilled returns 60.
    return count - z.avail_out;
}

void ZStream::deflateInto(const char* data, std::size_t n, int flush) {
    z_stream& z = s_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(n);
    std::string out;
    for (;;) {
        out.resize(kBlock);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = kBlock;
        const int rc = deflate(&z, flush);
        const std::size_t produced = kBlock - z.avail_out;
        if (produced > 0) {
            out.resize(produced);
            writer_->Write(out);
        }
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error_ = rc;
            break;
        }
        // With Z_NO_FLUSH, all input taken and room left in the block means zlib holds nothing
        // more to give now. Z_FINISH loops until Z_STREAM_END.
        if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
}

void ZStream::Write(const std::string& data) {
    if (!write_ || !s_->initialised || closed_ || error_ != 0) return;
    std::size_t off = 0;
    do {
        // Chunks of at most 2^30 bytes keep each length within zlib's 32-bit uInt counters.
        const std::size_t n = std::min<std::size_t>(data.size() - off, 0x40000000u);
        deflateInto(data.data() + off, n, Z_NO_FLUSH);
        off += n;
    } while (off < data.size() && error_ == 0);
}

void ZStream::Close() {
    if (!write_ || !s_->initialised || closed_) return;
    closed_ = true;
    // After an error no trailer is written, so the output ends with an incomplete member.
    if (error_ == 0) deflateInto(nullptr, 0, Z_FINISH);
}

}  // namespace platform
