#pragma once
// Reads one member's data straight from the archive file with positional
// reads, inflating a deflated member, so that several threads can each
// decode a member of the same archive at once (the archive's own stream
// keeps one position and is not shared that way).
//
// A deflated member is read as the gzip inflater of the compression
// component reads it: its deflate data followed by a trailer holding the
// CRC-32 and size the inflated data must have. The error values are the
// component's too: 0 while all is well, 1 once the data has ended and its
// trailer matched, negative on damage (-3), on data that ends early (-5)
// and on whatever else zlib would have said of the same bytes.
//
// One reader serves member after member: its buffers and inflate state are
// made once and never cleared, so a run over thousands of small members
// costs no allocation and no zeroing per member.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip {

class MemberDataReader {
public:
    static constexpr std::int32_t kStreamEnd = 1;
    static constexpr std::int32_t kDataError = -3;
    static constexpr std::int32_t kTruncatedInput = -5;

    MemberDataReader();
    ~MemberDataReader();
    MemberDataReader(const MemberDataReader&) = delete;
    MemberDataReader& operator=(const MemberDataReader&) = delete;

    // Up to `count` bytes at `offset` of the file `fd` (fewer at its end).
    // `ahead` more bytes that the caller will soon want are read with them
    // in the same call and kept for start.
    std::size_t readAt(int fd, std::int64_t offset, void* dst, std::size_t count, std::int64_t ahead);

    // Starts a member's data at `offset`. A deflated member has `length`
    // bytes of deflate data, which must inflate to `size` bytes of CRC-32
    // `crc`; a stored member's bytes run to the end of the file, the caller
    // taking as many as it needs.
    void start(int fd, std::int64_t offset, std::int64_t length, bool deflated, std::uint32_t crc, std::uint32_t size);
    // Exactly `count` bytes while that many remain; fewer only at the end of
    // the data or on an error (see ErrorValue).
    std::size_t readInto(char* dst, std::size_t count);
    std::int32_t ErrorValue() const { return error_; }
    // CRC-32 of every byte readInto gave since start.
    std::uint32_t crc() const { return crc_; }

private:
    struct Inflate;
    bool refill();
    std::size_t readStored(char* dst, std::size_t count);
    std::size_t readDeflated(char* dst, std::size_t count);
    void finishDeflated();
    std::int32_t zlibVerdict() const;
    std::int32_t damaged() const;

    std::unique_ptr<Inflate> inflate_;
    std::unique_ptr<unsigned char[]> in_;
    // The file bytes held in `in_`: [bufStart_, bufStart_ + bufLen_).
    std::int64_t bufStart_ = 0;
    std::size_t bufLen_ = 0;
    int fd_ = -1;
    bool deflated_ = false;
    std::int64_t pos_ = 0;         // the next file byte to hand over
    std::int64_t rangeStart_ = 0;  // deflated: the member's data
    std::int64_t rangeEnd_ = 0;
    unsigned char trailer_[8] = {};
    bool trailerGiven_ = false;
    std::uint32_t expectedCrc_ = 0;
    std::uint32_t expectedSize_ = 0;
    std::uint32_t crc_ = 0;
    std::uint32_t produced_ = 0;  // bytes inflated, modulo 2^32 as the trailer holds them
    std::int32_t error_ = 0;
};

}  // namespace zip
