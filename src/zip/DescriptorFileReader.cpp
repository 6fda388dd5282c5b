/*
 * Reads a descriptor handed over by a folder walk in order, at a position it keeps itself. Open
 * must come first (Read and Skip throw otherwise), and a second Open restarts at the beginning.
 * Errors and the end of the file are kept as flags for eof, HadError and GetErrorDescription.
 */
#include "zip/DescriptorFileReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/FdIo.h"
#include "platform/system/RuntimeExceptions.h"

namespace zip {

DescriptorFileReader::DescriptorFileReader(platform::UniqueFd fd) : fd_(std::move(fd)) {}

bool DescriptorFileReader::Open() {
    if (open_) return true;
    // An invalid descriptor fails Open with EBADF, reported like a read error.
    error_ = !fd_.valid();
    errno_ = error_ ? EBADF : 0;
    eof_ = false;
    pos_ = 0;
    open_ = !error_;
    return open_;
}

std::string DescriptorFileReader::Read(std::int64_t count) {
    if (!open_) throw platform::RuntimeException();
    std::string out;
    if (count <= 0) return out;
    out.resize(static_cast<std::size_t>(count));
    const platform::FdTransfer r = platform::preadFull(fd_.get(), out.data(), out.size(), static_cast<off_t>(pos_));
    pos_ += static_cast<std::int64_t>(r.bytes);
    if (!r.ok()) {
        error_ = true;
        errno_ = r.error;
    } else if (r.bytes < out.size()) {
        // A short read with no error means the file ended.
        eof_ = true;
    }
    out.resize(r.bytes);
    return out;
}

bool DescriptorFileReader::eof() { return !open_ || eof_; }

void DescriptorFileReader::GetErrorDescription(std::int32_t& code, std::string& message) {
    code = error_ ? errno_ : 0;
    message = error_ ? std::strerror(errno_) : "";
}

bool DescriptorFileReader::Skip(std::int64_t count) {
    if (!open_) throw platform::RuntimeException();
    if (count < 0) return false;
    pos_ += count;
    return true;
}

}  // namespace zip
