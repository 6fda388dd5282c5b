/*
 * Reads a regular file by path in order, opening it without following a final link and reading at
 * a position it keeps itself. The file's size, asked for again at each Read, eof and Skip, bounds
 * how much is read and where a skip may land. A file that grows or shrinks while it is read is
 * therefore taken as it stands at each call.
 */
#include "zip/FileReader.h"

#include "platform/system/FdIo.h"
#include "platform/system/RuntimeExceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace zip {

FileReader::FileReader(std::string path) : path_(std::move(path)) {}

FileReader::~FileReader() { Close(); }

bool FileReader::Open() {
    if (fd_) return true;
    if (path_.empty()) throw platform::NilObjectException();
    // O_NONBLOCK keeps a FIFO from hanging the open; only regular files are read.
    platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    // Anything but a regular file, or a failed fstat, leaves no descriptor, so Open fails.
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
    if (fd) {
        int flags = ::fcntl(fd.get(), F_GETFL);
        // Blocking mode is restored for the reads once the file is known to be regular.
        if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = std::move(fd);
    pos_ = 0;
    error_ = !fd_;
    return !error_;
}

void FileReader::Close() { fd_.reset(); }

std::string FileReader::Read(std::int64_t count) {
    if (!fd_) throw platform::RuntimeException();
    if (count <= 0) return {};
    // The buffer is bounded by what the file still holds, never by the count alone.
    struct stat st;
    std::int64_t remaining = count;
    if (::fstat(fd_.get(), &st) == 0)
        remaining = std::min<std::int64_t>(count, std::max<std::int64_t>(st.st_size - pos_, 0));
    std::string out(static_cast<std::size_t>(remaining), '\0');
    const std::size_t done = platform::preadFull(fd_.get(), out.data(), out.size(), static_cast<off_t>(pos_)).bytes;
    pos_ += static_cast<std::int64_t>(done);
    out.resize(done);
    return out;
}

bool FileReader::eof() {
    if (!fd_) return true;
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return true;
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
    if (!fd_) throw platform::RuntimeException();
    struct stat st;
    std::int64_t length = ::fstat(fd_.get(), &st) == 0 ? st.st_size : pos_;
    std::int64_t target = pos_;
    bool overflow = __builtin_add_overflow(pos_, count, &target);
    if (overflow || target > length || target < 0) {
        // A sum that overflows or passes the end lands at the end, and a negative target keeps the
        // position. A negative count that stays at or above zero moves back.
        pos_ = overflow || target > length ? length : pos_;
        error_ = true;
    } else {
        pos_ = target;
    }
    return !error_;
}

}  // namespace zip
