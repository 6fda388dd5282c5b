#pragma once
// Sequential writer of a file's data fork. Opening creates the file or
// truncates an existing one. Writes are buffered; a short write (a full disk)
// is seen at Close or Flush, where the file's length is compared with the
// number of bytes handed over.
#include "zip/SeqDataOutputStream.h"

#include <cstdint>
#include <string>

namespace zip {

class FileWriter : public SeqDataOutputStream {
public:
    // An empty path stands for "no file": Open then throws NilObjectException.
    explicit FileWriter(std::string path);
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool Write(const std::string& data) override;
    bool Open() override;
    bool Close() override;
    void GetErrorDescription(std::int32_t& code, std::string& message) override;
    // Passes over count bytes; the file grows to cover them (they read as zeros).
    bool Skip(std::int64_t count) override;
    void ClearError() override { error_ = false; }
    bool Flush() override;

    bool HadError() const { return error_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Bytes handed to Write plus bytes passed over by Skip, since the object
    // was made (a second Open does not reset it).
    std::int64_t Written() const { return written_; }

private:
    bool drainBuffer();
    std::int64_t fileLength();

    std::string path_;
    bool error_ = false;
    int fd_ = -1;
    std::int64_t written_ = 0;
    std::int64_t pos_ = 0;    // where the next byte of the buffer goes
    std::string buffer_;
};

} // namespace zip
