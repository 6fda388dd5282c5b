#pragma once
// Inflates or deflates one gzip member (RFC 1952) through zlib, exchanging
// data with its caller through IStreamReader / IStreamWriter.
//
// Error values: 0 while all is well, 1 once the end of the compressed stream
// has been reached (its trailer checked), and otherwise a negative zlib code
// (Z_DATA_ERROR -3 for damaged data or a trailer whose CRC-32 or size does
// not match, Z_BUF_ERROR -5 for input that ends early, Z_MEM_ERROR -4), or
// -100 - the reader's own error when the input could not be read.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class IStreamReader;
class IStreamWriter;

class ZStream {
public:
    static constexpr std::int32_t kStreamEnd = 1;
    static constexpr std::int32_t kTruncatedInput = -5;

    // write false: inflate from `reader`; write true: deflate into `writer`.
    ZStream(bool write, IStreamWriter* writer, IStreamReader* reader);
    ~ZStream();
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;

    // Inflating: exactly `count` bytes while that many remain, fewer only at
    // the end of the stream or on an error.
    std::string Read(std::int32_t count);
    // As Read, into a caller's buffer; returns the bytes produced.
    std::size_t readInto(char* dst, std::size_t count);
    // Deflating.
    void Write(const std::string& data);
    void Close();

    std::int32_t ErrorValue() const { return error_; }
    std::int32_t LastError() const { return error_; }

private:
    bool fillInput();
    void deflateInto(const char* data, std::size_t n, int flush);

    struct State;
    std::unique_ptr<State> s_;
    bool write_;
    IStreamWriter* writer_;
    IStreamReader* reader_;
    std::int32_t error_ = 0;
    bool closed_ = false;
};

}  // namespace platform
