#include "zip/FileWriter.h"

#include "platform/system/RuntimeExceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {
namespace {
// Writes are gathered up to this size so that many small Write calls make few
// system calls.
constexpr std::size_t kBufferSize = 1 << 18;
} // namespace

FileWriter::FileWriter(std::string path) : path_(std::move(path)) {}

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Open() {
    if (fd_ >= 0) return true;
    if (path_.empty()) throw platform::NilObjectException();
    // Never through a symbolic link, and only into a regular file: extraction
    // writes where an archive says, so a link or device planted there must not
    // redirect the bytes.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    struct stat st;
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        ok = ::ftruncate(fd, 0) == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0;
    }
    if (!ok && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    fd_ = fd;
    pos_ = 0;
    buffer_.clear();
    error_ = !ok;
    return ok;
}

bool FileWriter::drainBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t w = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(pos_));
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (w == 0) break;
        done += static_cast<std::size_t>(w);
        pos_ += w;
    }
    bool complete = done == buffer_.size();
    // Bytes that did not reach the file are lost: a later write must not close
    // the gap unnoticed, so the failure is recorded here and not only left to
    // the length check.
    if (!complete) {
        pos_ += static_cast<std::int64_t>(buffer_.size() - done);
        error_ = true;
    }
    buffer_.clear();
    return complete;
}

std::int64_t FileWriter::fileLength() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool FileWriter::Write(const std::string& data) {
    if (fd_ < 0) throw platform::RuntimeException();
    written_ += static_cast<std::int64_t>(data.size());
    if (buffer_.size() + data.size() > kBufferSize) {
        drainBuffer();
        if (data.size() >= kBufferSize) {
            buffer_ = data;
            drainBuffer();
            return true;
        }
    }
    buffer_ += data;
    return true;
}

bool FileWriter::Close() {
    if (fd_ < 0) return true;
    drainBuffer();
    if (fileLength() != written_) error_ = true;
    if (::close(fd_) != 0) error_ = true;
    fd_ = -1;
    return !error_;
}

void FileWriter::GetErrorDescription(std::int32_t& code, std::string& message) {
    if (error_) {
        code = -1;
        message = "open or write error";
    } else {
        code = 0;
        message.clear();
    }
}

bool FileWriter::Skip(std::int64_t count) {
    if (fd_ < 0) throw platform::RuntimeException();
    if (count < 0) return false;
    drainBuffer();
    written_ += count;
    std::int64_t len = fileLength();
    if (len >= 0 && len < written_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) error_ = true;
    pos_ += count;
    return true;
}

bool FileWriter::Flush() {
    if (fd_ < 0) throw platform::RuntimeException();
    drainBuffer();
    if (fileLength() != written_) error_ = true;
    return !error_;
}

} // namespace zip
