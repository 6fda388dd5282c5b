#include "zip/ArchiveStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zip {

namespace {
// Large enough that a directory of thousands of records is read in a few
// calls, small enough to stay far below the memory budget.
constexpr std::size_t kReadAhead = 256 * 1024;
}  // namespace

ArchiveStream::~ArchiveStream() { Close(); }

bool ArchiveStream::OpenExisting(const std::string& path, bool writable) {
    Close();
    // Reading through a link is harmless; writing never goes through one.
    // O_NONBLOCK keeps a pipe at the path from blocking the open; it is refused below.
    const int fd = ::open(path.c_str(), (writable ? (O_RDWR | O_NOFOLLOW) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = writable;
    pos_ = 0;
    return true;
}

bool ArchiveStream::Create(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    writable_ = true;
    pos_ = 0;
    return true;
}

void ArchiveStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pos_ = 0;
    dropBuffer();
    buf_.clear();
    buf_.shrink_to_fit();
}

void ArchiveStream::dropBuffer() {
    bufStart_ = 0;
    bufLen_ = 0;
}

std::int64_t ArchiveStream::Length() const {
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t ArchiveStream::ReadInto(void* dst, std::size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        // From the read-ahead window when the position lies in it.
        if (bufLen_ > 0 && pos_ >= bufStart_ && pos_ < bufStart_ + static_cast<std::int64_t>(bufLen_)) {
            const std::size_t off = static_cast<std::size_t>(pos_ - bufStart_);
            const std::size_t k = std::min(n - done, bufLen_ - off);
            std::memcpy(out + done, buf_.data() + off, k);
            done += k;
            pos_ += static_cast<std::int64_t>(k);
            continue;
        }
        const std::size_t want = n - done;
        if (want >= kReadAhead) {
            // Large reads go straight into the caller's buffer.
            const ssize_t r = ::pread(fd_, out + done, want, pos_);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<std::size_t>(r);
            pos_ += r;
            continue;
        }
        if (buf_.size() != kReadAhead) buf_.resize(kReadAhead);
        ssize_t r;
        do {
            r = ::pread(fd_, buf_.data(), kReadAhead, pos_);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) {
            dropBuffer();
            break;
        }
        bufStart_ = pos_;
        bufLen_ = static_cast<std::size_t>(r);
    }
    return done;
}

std::string ArchiveStream::Read(std::int64_t n) {
    std::string out;
    if (n <= 0 || fd_ < 0) return out;
    // Never allocate more than the file can still give.
    const std::int64_t avail = Length() - pos_;
    if (avail <= 0) return out;
    if (n > avail) n = avail;
    out.resize(static_cast<std::size_t>(n));
    out.resize(ReadInto(out.data(), out.size()));
    return out;
}

std::uint32_t ArchiveStream::ReadUInt32() {
    unsigned char b[4] = {0, 0, 0, 0};
    ReadInto(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t ArchiveStream::ReadUInt16() {
    unsigned char b[2] = {0, 0};
    ReadInto(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

bool ArchiveStream::Write(const std::string& data) {
    if (fd_ < 0 || !writable_) return false;
    dropBuffer();
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::pwrite(fd_, data.data() + done, data.size() - done, pos_);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
        pos_ += w;
    }
    return true;
}

bool ArchiveStream::SetLength(std::int64_t length) {
    if (fd_ < 0 || !writable_ || length < 0) return false;
    dropBuffer();
    return ::ftruncate(fd_, length) == 0;
}

bool ArchiveStream::OpenDescriptor(int fd) {
    Close();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    struct stat st {};
    if (::fstat(own, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(own);
        return false;
    }
    fd_ = own;
    writable_ = false;
    pos_ = 0;
    return true;
}

} // namespace zip
