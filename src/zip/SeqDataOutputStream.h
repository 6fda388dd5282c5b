#pragma once
// A sequential byte sink: the data fork or the resource fork of a file,
// written from the start. Same contract as SeqDataInputStream (open before
// use, Open of an open stream is a no-op, Close of a closed stream does
// nothing, sticky error state until ClearError or the next real Open, the
// destructor closes). Close returns false when not everything written reached
// the file; that is how a full disk is seen.
#include <cstdint>
#include <string>

namespace zip {

class SeqDataOutputStream {
public:
    virtual ~SeqDataOutputStream() = default;

    virtual bool Write(const std::string& data) = 0;
    // True when the stream is open afterwards.
    virtual bool Open() = 0;
    // True when everything written is in the file.
    virtual bool Close() = 0;
    virtual void GetErrorDescription(std::int32_t& code, std::string& message) = 0;
    virtual bool Skip(std::int64_t count) = 0;
    virtual void ClearError() = 0;
    // True when no error was seen so far.
    virtual bool Flush() = 0;
};

}  // namespace zip
