#include "zip/MemberDataReader.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/ByteOrder.h"
#include "platform/system/FdIo.h"

namespace zip {

namespace {

// Large enough that a big member takes few reads, small enough that a
// reader on each of several threads stays far below the memory budget.
constexpr std::size_t kInput = 256 * 1024;

std::size_t readFully(int fd, std::int64_t offset, void* dst, std::size_t count) {
    return platform::preadFull(fd, dst, count, static_cast<off_t>(offset)).bytes;
}

}  // namespace

struct MemberDataReader::Inflate {
    inflate_state state;
    bool inputEnded = false;  // the range and the trailer were both handed over
};

MemberDataReader::MemberDataReader() : in_(new unsigned char[kInput]) {}

MemberDataReader::~MemberDataReader() = default;

std::size_t MemberDataReader::readAt(int fd, std::int64_t offset, void* dst, std::size_t count, std::int64_t ahead) {
    // Always read afresh: the file may have changed since an earlier member.
    fd_ = fd;
    bufStart_ = offset;
    bufLen_ = 0;
    if (count > kInput) return readFully(fd, offset, dst, count);
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(count) + std::max<std::int64_t>(ahead, 0), static_cast<std::int64_t>(kInput)));
    bufLen_ = readFully(fd, offset, in_.get(), want);
    const std::size_t got = std::min(count, bufLen_);
    std::memcpy(dst, in_.get(), got);
    return got;
}

void MemberDataReader::start(int fd, std::int64_t offset, std::int64_t length, bool deflated, std::uint32_t crc,
                             std::uint32_t size) {
    // Bytes read with the header are kept only for the same file.
    if (fd != fd_) bufLen_ = 0;
    fd_ = fd;
    deflated_ = deflated;
    pos_ = offset;
    rangeStart_ = offset;
    rangeEnd_ = offset + std::max<std::int64_t>(length, 0);
    expectedCrc_ = crc;
    expectedSize_ = size;
    platform::bytes::putLe32(trailer_, crc);
    platform::bytes::putLe32(trailer_ + 4, size);
    trailerGiven_ = false;
    crc_ = 0;
    produced_ = 0;
    error_ = 0;
    if (deflated_) {
        if (!inflate_) {
            inflate_ = std::make_unique<Inflate>();
            isal_inflate_init(&inflate_->state);
        } else {
            isal_inflate_reset(&inflate_->state);
        }
        inflate_->state.crc_flag = ISAL_DEFLATE;
        inflate_->state.avail_in = 0;
        inflate_->inputEnded = false;
    }
}

std::size_t MemberDataReader::readInto(char* dst, std::size_t count) {
    if (error_ != 0 || count == 0) return 0;
    return deflated_ ? readDeflated(dst, count) : readStored(dst, count);
}

std::size_t MemberDataReader::readStored(char* dst, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t bufEnd = bufStart_ + static_cast<std::int64_t>(bufLen_);
        if (bufLen_ > 0 && pos_ >= bufStart_ && pos_ < bufEnd) {
            const std::size_t k = std::min(count - done, static_cast<std::size_t>(bufEnd - pos_));
            std::memcpy(dst + done, in_.get() + (pos_ - bufStart_), k);
            done += k;
            pos_ += static_cast<std::int64_t>(k);
            continue;
        }
        const std::size_t want = count - done;
        if (want >= kInput) {
            const std::size_t got = readFully(fd_, pos_, dst + done, want);
            done += got;
            pos_ += static_cast<std::int64_t>(got);
            break;
        }
        // Read ahead what the member still holds, at least what is asked.
        const std::int64_t left = std::max<std::int64_t>(rangeEnd_ - pos_, static_cast<std::int64_t>(want));
        bufStart_ = pos_;
        bufLen_ = readFully(fd_, pos_, in_.get(), static_cast<std::size_t>(std::min<std::int64_t>(left, kInput)));
        if (bufLen_ == 0) break;
    }
    crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(dst), done);
    return done;
}

bool MemberDataReader::refill() {
    inflate_state& st = inflate_->state;
    if (pos_ < rangeEnd_) {
        const std::int64_t bufEnd = bufStart_ + static_cast<std::int64_t>(bufLen_);
        if (!(bufLen_ > 0 && pos_ >= bufStart_ && pos_ < bufEnd)) {
            bufStart_ = pos_;
            bufLen_ = readFully(fd_, pos_, in_.get(),
                                static_cast<std::size_t>(std::min<std::int64_t>(rangeEnd_ - pos_, kInput)));
            // A file that ends inside the range: the trailer follows what there is.
            if (bufLen_ == 0) rangeEnd_ = pos_;
        }
        if (pos_ < rangeEnd_) {
            const std::int64_t end = std::min(bufStart_ + static_cast<std::int64_t>(bufLen_), rangeEnd_);
            st.next_in = in_.get() + (pos_ - bufStart_);
            st.avail_in = static_cast<std::uint32_t>(end - pos_);
            pos_ = end;
            return true;
        }
    }
    if (!trailerGiven_) {
        trailerGiven_ = true;
        st.next_in = trailer_;
        st.avail_in = sizeof trailer_;
        return true;
    }
    inflate_->inputEnded = true;
    return false;
}

std::size_t MemberDataReader::readDeflated(char* dst, std::size_t count) {
    inflate_state& st = inflate_->state;
    st.next_out = reinterpret_cast<std::uint8_t*>(dst);
    st.avail_out = static_cast<std::uint32_t>(count);
    while (st.avail_out > 0) {
        if (st.avail_in == 0 && !inflate_->inputEnded) refill();
        const std::uint32_t inBefore = st.avail_in;
        const std::uint32_t outBefore = st.avail_out;
        unsigned char* const from = st.next_out;
        const int rc = isal_inflate(&st);
        produced_ += outBefore - st.avail_out;
        crc_ = crc32_gzip_refl(crc_, from, outBefore - st.avail_out);
        if (rc < 0) {
            error_ = damaged();
            break;
        }
        if (st.block_state == ISAL_BLOCK_FINISH) {
            finishDeflated();
            break;
        }
        if (st.avail_in == inBefore && st.avail_out == outBefore) {
            // No progress: the input ended inside the deflate data.
            error_ = damaged();
            break;
        }
    }
    return count - st.avail_out;
}

void MemberDataReader::finishDeflated() {
    const inflate_state& st = inflate_->state;
    // Where the deflate data ended in the range-and-trailer input: the
    // inflater reads a few bytes ahead and keeps them as bits.
    const std::int64_t handed = (pos_ - rangeStart_) + (trailerGiven_ ? 8 : 0);
    const std::int64_t end = handed - st.avail_in - static_cast<std::int64_t>(st.read_in_length / 8);
    if (end != rangeEnd_ - rangeStart_ || st.tmp_in_size != 0) {
        // Bytes between the deflate data and the trailer (or a state this
        // reckoning does not cover): zlib reads its trailer from them.
        error_ = zlibVerdict();
        return;
    }
    error_ = produced_ == expectedSize_ && crc_ == expectedCrc_ ? kStreamEnd : kDataError;
}

std::int32_t MemberDataReader::damaged() const {
    // Should zlib find no fault where the fast inflater found one, the data
    // is not trusted all the same.
    const std::int32_t verdict = zlibVerdict();
    return verdict == kStreamEnd || verdict == 0 ? kDataError : verdict;
}

std::int32_t MemberDataReader::zlibVerdict() const {
    // The rare path of damaged data: zlib itself goes over the same input,
    // so that a failure is reported with the value it would give.
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return Z_MEM_ERROR;
    static const unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x07};
    std::unique_ptr<unsigned char[]> in(new unsigned char[64 * 1024]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[64 * 1024]);
    std::int64_t at = rangeStart_;
    int stage = 0;  // 0 header, 1 range, 2 trailer, 3 nothing left
    std::int32_t verdict = kTruncatedInput;
    for (;;) {
        if (z.avail_in == 0) {
            if (stage == 0) {
                z.next_in = const_cast<Bytef*>(kGzipHeader);
                z.avail_in = sizeof kGzipHeader;
                stage = 1;
            } else if (stage == 1 && at < rangeEnd_) {
                const std::size_t got = readFully(
                    fd_, at, in.get(), static_cast<std::size_t>(std::min<std::int64_t>(rangeEnd_ - at, 64 * 1024)));
                if (got == 0) {
                    at = rangeEnd_;
                    continue;
                }
                at += static_cast<std::int64_t>(got);
                z.next_in = in.get();
                z.avail_in = static_cast<uInt>(got);
            } else if (stage <= 2 && stage != 0) {
                z.next_in = const_cast<Bytef*>(trailer_);
                z.avail_in = sizeof trailer_;
                stage = 3;
            } else {
                break;
            }
        }
        z.next_out = out.get();
        z.avail_out = 64 * 1024;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            verdict = kStreamEnd;
            break;
        }
        if (rc == Z_NEED_DICT) {
            verdict = Z_DATA_ERROR;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            verdict = rc;
            break;
        }
    }
    inflateEnd(&z);
    return verdict;
}

}  // namespace zip
