/*
 * Reads a resource fork front to back through platform::ResourceForkInput, keeping its own
 * position (bytesRead_) against the length taken at Open. Open resets the counts and the error
 * state; Read and Skip move the position forward. Any failure is kept as a negative result code,
 * and until ClearError or a new Open, Read then returns "" and Skip returns false.
 */
#include "zip/RsrcForkReader.h"

#include "platform/macfiles/FileManagerCodes.h"
#include "platform/macfiles/ResourceForkInput.h"
#include "platform/system/RuntimeExceptions.h"

#include <algorithm>

namespace zip {

RsrcForkReader::RsrcForkReader(std::string path) : path_(std::move(path)) {}

RsrcForkReader::~RsrcForkReader() { Close(); }

bool RsrcForkReader::IsOpen() const { return fork_ && fork_->isOpen(); }

bool RsrcForkReader::Open() {
    if (IsOpen()) return true;
    ClearError();
    length_ = 0;
    bytesRead_ = 0;
    if (path_.empty()) return false;  // no item to name: not an error of the fork
    auto fork = std::make_unique<platform::ResourceForkInput>();
    std::int16_t rc = fork->open(path_);
    if (rc != platform::fm::noErr) {
        errCode_ = rc;
        return false;
    }
    // The length is fixed here, so Read and Skip never go past what the fork held at open time.
    length_ = fork->length();
    fork_ = std::move(fork);
    return true;
}

void RsrcForkReader::Close() {
    if (fork_) fork_->close();
    fork_.reset();
}

std::string RsrcForkReader::Read(std::int64_t count) {
    if (errCode_ != 0) return {};
    if (!IsOpen()) throw platform::RuntimeException();
    std::int64_t n = count;
    // Clamped to what remains: with length 100, 40 read and count 80, n becomes 60; at the end n
    // is 0 and "" is returned.
    if (n > length_ - bytesRead_) n = length_ - bytesRead_;
    if (n < 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    std::size_t moved = 0;
    std::int16_t rc = fork_->read(bytesRead_, out.data(), out.size(), moved);
    if (rc == platform::fm::noErr && moved < out.size()) rc = -1;  // a short read
    if (rc < 0) {
        errCode_ = rc;
        return {};
    }
    bytesRead_ += static_cast<std::int64_t>(moved);
    out.resize(moved);
    return out;
}

bool RsrcForkReader::eof() { return !IsOpen() || bytesRead_ >= length_; }

void RsrcForkReader::GetErrorDescription(std::int32_t& code, std::string& message) {
    code = errCode_;
    message = errCode_ == 0 ? std::string() : "open or read error (" + std::to_string(errCode_) + ")";
}

bool RsrcForkReader::Skip(std::int64_t count) {
    if (errCode_ != 0) return false;
    if (!IsOpen()) throw platform::RuntimeException();
    // A negative count is refused without setting the error state, so the stream stays usable.
    if (count < 0) return false;
    if (count > length_ - bytesRead_) {
        // Past the end: the reader stops at the end; not an error of the fork.
        bytesRead_ = length_;
        return false;
    }
    bytesRead_ += count;
    return true;
}

}  // namespace zip
