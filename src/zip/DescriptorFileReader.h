#pragma once
// Sequential reader of a file already opened by a folder walk: the walk
// resolved the name once, relative to its folder's descriptor and without
// following a link, and the bytes stored are those of the file it checked.
#include "zip/SeqDataInputStream.h"

#include <cstdint>
#include <string>

#include "platform/system/UniqueFd.h"

namespace zip {

class DescriptorFileReader : public SeqDataInputStream {
public:
    explicit DescriptorFileReader(platform::UniqueFd fd);

    std::string Read(std::int64_t count) override;
    bool eof() override;
    bool HadError() override { return error_; }
    // Starts again from the beginning of the file.
    bool Open() override;
    void Close() override { open_ = false; }
    void GetErrorDescription(std::int32_t& code, std::string& message) override;
    bool Skip(std::int64_t count) override;
    void ClearError() override { error_ = false; }

private:
    platform::UniqueFd fd_;
    bool open_ = false;
    bool error_ = false;
    bool eof_ = false;
    std::int32_t errno_ = 0;
    std::int64_t pos_ = 0;
};

}  // namespace zip
