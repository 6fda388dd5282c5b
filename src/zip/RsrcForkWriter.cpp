#include "zip/RsrcForkWriter.h"

#include "platform/macfiles/FileManagerCodes.h"
#include "platform/macfiles/ResourceForkOutput.h"
#include "platform/system/RuntimeExceptions.h"

namespace zip {

RsrcForkWriter::RsrcForkWriter(std::string path) : path_(std::move(path)) {}

RsrcForkWriter::RsrcForkWriter(int folderFd, std::string name)
    : path_(std::move(name)), folderFd_(folderFd), deferred_(true) {}

RsrcForkWriter::~RsrcForkWriter() {
    Close();
    // Never committed: the fork is dropped and the companion stays as it was.
    if (fork_) fork_->discard();
}

bool RsrcForkWriter::IsOpen() const { return fork_ && fork_->isOpen() && !pending_; }

bool RsrcForkWriter::commit() {
    if (!pending_ || !fork_) return true;
    pending_ = false;
    const std::int16_t rc = fork_->close();
    fork_.reset();
    if (rc != platform::fm::noErr) errCode_ = rc;
    return rc == platform::fm::noErr;
}

bool RsrcForkWriter::Open() {
    if (IsOpen()) return true;
    if (pending_) {
        // Opening again starts a new fork: the finished one is dropped.
        fork_->discard();
        fork_.reset();
        pending_ = false;
    }
    ClearError();
    if (path_.empty()) return false;  // no item to name: not an error of the fork
    auto fork = std::make_unique<platform::ResourceForkOutput>();
    // Opening starts an empty fork: whatever fork the file had is replaced at Close.
    std::int16_t rc = deferred_ ? fork->openIn(folderFd_, path_) : fork->open(path_);
    if (rc != platform::fm::noErr) {
        errCode_ = rc;
        return false;
    }
    fork_ = std::move(fork);
    return true;
}

bool RsrcForkWriter::Write(const std::string& data) {
    if (errCode_ != 0) return false;
    if (!IsOpen()) throw platform::RuntimeException();
    std::size_t moved = 0;
    std::int16_t rc = fork_->write(data.data(), data.size(), moved);
    if (rc == platform::fm::noErr && moved < data.size()) rc = -1;  // a short write
    if (rc < 0) {
        errCode_ = rc;
        return false;
    }
    return true;
}

bool RsrcForkWriter::Close() {
    bool closedOk = true;
    if (pending_) return errCode_ == 0;
    if (fork_ && deferred_ && errCode_ == 0 && fork_->isOpen()) {
        pending_ = true;
        return true;
    }
    if (fork_) {
        // A fork with a failed write is incomplete: it must not replace the
        // fork the file had.
        if (errCode_ != 0) fork_->discard();
        else if (fork_->isOpen())
            closedOk = fork_->close() == platform::fm::noErr;
        fork_.reset();
    }
    return errCode_ == 0 && closedOk;
}

void RsrcForkWriter::GetErrorDescription(std::int32_t& code, std::string& message) {
    code = errCode_;
    message = errCode_ == 0 ? std::string() : "open or write error";
}

bool RsrcForkWriter::Skip(std::int64_t count) {
    if (errCode_ != 0) return false;
    if (!IsOpen()) throw platform::RuntimeException();
    std::int64_t target = 0;
    if (__builtin_add_overflow(fork_->position(), count, &target)) target = -1;
    std::int16_t rc = fork_->setPosition(target);
    if (rc != platform::fm::noErr) {
        errCode_ = rc;
        return false;
    }
    return true;
}

bool RsrcForkWriter::Flush() {
    if (!IsOpen()) throw platform::RuntimeException();
    return errCode_ == 0;
}

}  // namespace zip
