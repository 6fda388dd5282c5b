#pragma once
// Sequential reader of a file's data fork.
#include "platform/system/UniqueFd.h"
#include "zip/SeqDataInputStream.h"

#include <cstdint>
#include <string>

namespace zip {

class FileReader : public SeqDataInputStream {
public:
    // An empty path stands for "no file": Open then throws NilObjectException.
    explicit FileReader(std::string path);
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::string Read(std::int64_t count) override;
    bool eof() override;
    bool HadError() override { return error_; }
    bool Open() override;
    void Close() override;
    void GetErrorDescription(std::int32_t& code, std::string& message) override;
    // A skip past the end moves to the end and fails.
    bool Skip(std::int64_t count) override;
    void ClearError() override { error_ = false; }

    bool IsOpen() const { return fd_.valid(); }
    std::int64_t Position() const { return pos_; }

private:
    std::string path_;
    bool error_ = false;
    platform::UniqueFd fd_;
    std::int64_t pos_ = 0;
};

}  // namespace zip
