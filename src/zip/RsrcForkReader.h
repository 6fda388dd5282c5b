#pragma once
// Sequential reader of a file's resource fork (on Linux: entry 2 of the
// AppleDouble companion "._name" beside the file). The error state is a
// File Manager style result code: 0 clear, negative a failure, -1 a short read.
#include "zip/SeqDataInputStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class ResourceForkInput;
}

namespace zip {

class RsrcForkReader : public SeqDataInputStream {
public:
    // An empty path stands for an item without a file: Open returns false
    // with the error state clear.
    explicit RsrcForkReader(std::string path);
    ~RsrcForkReader() override;
    RsrcForkReader(const RsrcForkReader&) = delete;
    RsrcForkReader& operator=(const RsrcForkReader&) = delete;

    std::string Read(std::int64_t count) override;
    bool eof() override;
    bool HadError() override { return errCode_ != 0; }
    bool Open() override;
    void Close() override;
    void GetErrorDescription(std::int32_t& code, std::string& message) override;
    bool Skip(std::int64_t count) override;
    void ClearError() override { errCode_ = 0; }

    bool IsOpen() const;
    std::int64_t Length() const { return length_; }
    std::int64_t bytesRead() const { return bytesRead_; }
    std::int32_t errorCode() const { return errCode_; }

private:
    std::string path_;
    std::unique_ptr<platform::ResourceForkInput> fork_;
    std::int32_t errCode_ = 0;
    std::int64_t length_ = 0;
    std::int64_t bytesRead_ = 0;
};

}  // namespace zip
