#include "zip/FileReader.h"

#include "platform/system/FdIo.h"
#include "platform/system/RuntimeExceptions.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

FileReader::FileReader(std::string path) : path_(std::move(path)) {}

FileReader::~FileReader() { Close(); }

bool FileReader::Open() {
    if (fd_ >= 0) return true;
    if (path_.empty()) throw platform::NilObjectException();
    // O_NONBLOCK keeps a FIFO from hanging the open; only regular files are read.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    pos_ = 0;
    error_ = fd_ < 0;
    return !error_;
}

void FileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string FileReader::Read(std::int64_t count) {
    if (fd_ < 0) throw platform::RuntimeException();
    if (count <= 0) return {};
    // The buffer is bounded by what the file still holds, never by the count alone.
    struct stat st;
    std::int64_t remaining = count;
    if (::fstat(fd_, &st) == 0) remaining = std::min<std::int64_t>(count, std::max<std::int64_t>(st.st_size - pos_, 0));
    std::string out(static_cast<std::size_t>(remaining), '\0');
    const std::size_t done = platform::preadFull(fd_, out.data(), out.size(), static_cast<off_t>(pos_)).bytes;
    pos_ += static_cast<std::int64_t>(done);
    out.resize(done);
    return out;
}

bool FileReader::Eof() {
    if (fd_ < 0) return true;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return true;
    return pos_ >= st.st_size;
}

void FileReader::GetErrorDescription(std::int32_t& code, std::string& message) {
    if (error_) {
        code = -1;
        message = "open or read error";
    } else {
        code = 0;
        message.clear();
    }
}

bool FileReader::Skip(std::int64_t count) {
    if (fd_ < 0) throw platform::RuntimeException();
    struct stat st;
    std::int64_t length = ::fstat(fd_, &st) == 0 ? st.st_size : pos_;
    std::int64_t target = pos_;
    bool overflow = __builtin_add_overflow(pos_, count, &target);
    if (overflow || target > length || target < 0) {
        pos_ = overflow || target > length ? length : pos_;
        error_ = true;
    } else {
        pos_ = target;
    }
    return !error_;
}

} // namespace zip
