#include "zip/FileWriter.h"

#include "platform/system/FdIo.h"
#include "platform/system/ProcessUmask.h"
#include "platform/system/RuntimeExceptions.h"
#include "platform/writing/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zip {
namespace {

// Small writes are gathered up to this size so that the decoder's chunks make
// few system calls; a write at least kDirectWrite long goes straight out.
constexpr std::size_t kBufferSize = 1 << 18;
constexpr std::size_t kDirectWrite = 1 << 16;

// Buffers go back to a small per-thread pool when a writer closes, so an
// extraction of thousands of files reuses warm memory instead of faulting
// in a fresh buffer for each one.
thread_local std::vector<std::unique_ptr<char[]>> spareBuffers;

std::unique_ptr<char[]> takeBuffer() {
    if (!spareBuffers.empty()) {
        auto b = std::move(spareBuffers.back());
        spareBuffers.pop_back();
        return b;
    }
    return std::unique_ptr<char[]>(new char[kBufferSize]);
}

}  // namespace

FileWriter::FileWriter(std::string path) : path_(std::move(path)) {}

FileWriter::FileWriter(Borrowed file) : borrowed_(true), borrowedFd_(file.fd) {}

FileWriter::~FileWriter() {
    Close();
    releaseBuffer();
}

void FileWriter::releaseBuffer() {
    if (!buffer_) return;
    if (spareBuffers.size() < 4) spareBuffers.push_back(std::move(buffer_));
    buffer_.reset();
    used_ = 0;
}

bool FileWriter::openReplacing() {
    const std::size_t slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    folder_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) return false;
    // Only a regular file is ever replaced: a link, folder or device planted
    // at the name is refused, as writing where an archive says must not
    // remove something of another kind.
    struct stat st;
    finalMode_ = 0666 & ~platform::processUmask();
    if (::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        finalMode_ = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }
    replacement_ = std::make_unique<platform::ReplacingFile>(folder_.get(), name);
    return replacement_->valid();
}

bool FileWriter::Open() {
    if (fd_ >= 0) return true;
    bool ok;
    if (borrowed_) {
        // A fresh file is empty; a second opening starts it again.
        ok = borrowedFd_ >= 0 && (opens_ == 0 || ::ftruncate(borrowedFd_, 0) == 0);
        if (ok) fd_ = borrowedFd_;
    } else {
        if (path_.empty()) throw platform::NilObjectException();
        replacement_.reset();
        ok = openReplacing();
        if (ok) fd_ = replacement_->fd();
        else
            replacement_.reset();
    }
    ++opens_;
    pos_ = 0;
    used_ = 0;
    error_ = !ok;
    return ok;
}

bool FileWriter::writeAt(const char* data, std::size_t size) {
    const std::size_t done = platform::pwriteFull(fd_, data, size, static_cast<off_t>(pos_)).bytes;
    pos_ += static_cast<std::int64_t>(done);
    if (done == size) return true;
    // Bytes that did not reach the file are lost: a later write must not close
    // the gap unnoticed, so the failure is recorded here and not only left to
    // the length check.
    pos_ += static_cast<std::int64_t>(size - done);
    error_ = true;
    return false;
}

bool FileWriter::drainBuffer() {
    if (used_ == 0) return true;
    const bool ok = writeAt(buffer_.get(), used_);
    used_ = 0;
    return ok;
}

std::int64_t FileWriter::fileLength() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool FileWriter::Write(const std::string& data) {
    if (fd_ < 0) throw platform::RuntimeException();
    written_ += static_cast<std::int64_t>(data.size());
    if (data.size() >= kDirectWrite) {
        drainBuffer();
        writeAt(data.data(), data.size());
        return true;
    }
    if (!buffer_) buffer_ = takeBuffer();
    if (used_ + data.size() > kBufferSize) drainBuffer();
    std::memcpy(buffer_.get() + used_, data.data(), data.size());
    used_ += data.size();
    return true;
}

bool FileWriter::Close() {
    if (fd_ < 0) return true;
    drainBuffer();
    if (fileLength() != written_) error_ = true;
    if (!borrowed_) {
        if (!error_ && !(replacement_->setMode(finalMode_) && replacement_->commit())) error_ = true;
        // Without a commit this removes the temporary file and nothing else.
        replacement_.reset();
        folder_.reset();
    }
    fd_ = -1;
    releaseBuffer();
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

}  // namespace zip
