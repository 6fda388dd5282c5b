#pragma once
// Sequential writer of a file's data fork. Nothing is ever written through
// the file that stands at the name: the bytes go to a fresh temporary file
// beside it, which replaces the name at a Close that saw no error; a failed
// or abandoned writer leaves the old file whole. A short write (a full disk)
// is seen at Close or Flush, where the file's length is compared with the
// number of bytes handed over.
//
// A writer may instead be given a file its caller opened (a temporary file
// the caller renames into place itself, as extraction does): it then writes
// from the start of that file and neither replaces nor closes anything.
#include "zip/SeqDataOutputStream.h"

#include "platform/system/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class ReplacingFile;
}

namespace zip {

class FileWriter : public SeqDataOutputStream {
public:
    struct Borrowed {
        int fd;
    };

    // An empty path stands for "no file": Open then throws NilObjectException.
    explicit FileWriter(std::string path);
    // Writes into `file.fd`, which must be a new, empty regular file that
    // outlives the writer.
    explicit FileWriter(Borrowed file);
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
    std::int64_t written() const { return written_; }

private:
    bool openReplacing();
    bool drainBuffer();
    bool writeAt(const char* data, std::size_t size);
    std::int64_t fileLength();
    void releaseBuffer();

    std::string path_;
    bool borrowed_ = false;
    int borrowedFd_ = -1;
    int opens_ = 0;
    bool error_ = false;
    int fd_ = -1;
    std::int64_t written_ = 0;
    std::int64_t pos_ = 0;  // where the next byte of the buffer goes
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // Path mode: the folder, the replacement in it, and the mode it takes.
    platform::UniqueFd folder_;
    std::unique_ptr<platform::ReplacingFile> replacement_;
    unsigned finalMode_ = 0;
};

}  // namespace zip
