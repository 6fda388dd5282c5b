#pragma once
// A sequential byte source: the data fork or the resource fork of a file, read
// from the start to the end. Bytes travel as std::string used as a byte
// container (no text encoding on either side).
//
// Contract kept by every implementer:
//  - the file is not touched until Open; Open of an open stream returns true
//    at once and keeps the position; an Open that really opens sets the error
//    state afresh;
//  - Read and Skip before Open throw platform::RuntimeException (a programming
//    error, not a failure of the file); eof of a stream that is not open is true;
//  - Close of a stream that is not open does nothing; a closed stream can be
//    opened again;
//  - the error state stays until ClearError or the next real Open;
//  - the destructor closes the stream.
#include <cstdint>
#include <string>

namespace zip {

class SeqDataInputStream {
public:
    virtual ~SeqDataInputStream() = default;

    // Up to count bytes from the current position; fewer at the end, "" there.
    virtual std::string Read(std::int64_t count) = 0;
    // Whether every byte has been read; true for a stream that is not open.
    virtual bool eof() = 0;
    virtual bool HadError() = 0;
    // True when the stream is open afterwards.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Code 0 and "" when the error state is clear.
    virtual void GetErrorDescription(std::int32_t& code, std::string& message) = 0;
    virtual bool Skip(std::int64_t count) = 0;
    virtual void ClearError() = 0;
};

}  // namespace zip
