#include "platform/walking/ReadingAhead.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system/DebugLog.h"
#include "platform/system/FdIo.h"

namespace platform {

ReadingAhead::ReadingAhead(int fd, std::size_t chunkSize, std::size_t chunks)
    : fd_(fd), chunkSize_(chunkSize), slots_(chunks < 2 ? 2 : chunks) {
    for (Slot& s : slots_) s.bytes.reset(new unsigned char[chunkSize_]);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // No thread to be had (the process's limit reached): next() reads
        // for itself, one chunk at a time. Slower, not wrong: the log says it.
        debugLog("ReadingAhead", e.what());
    }
}

ReadingAhead::~ReadingAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool ReadingAhead::readInto(Slot& slot) {
    // Bytes read before an error are handed over first; the error comes
    // with the next read, which meets it again.
    const FdTransfer t = preadFull(fd_, slot.bytes.get(), chunkSize_, offset_);
    slot.size = t.bytes;
    slot.error = t.bytes > 0 ? 0 : t.error;
    offset_ += static_cast<off_t>(t.bytes);
    return t.bytes > 0;
}

void ReadingAhead::run() {
    for (bool more = true; more;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || filled_ - taken_ < slots_.size(); });
            if (stop_) return;
            index = filled_ % slots_.size();
        }
        more = readInto(slots_[index]);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++filled_;
        }
        changed_.notify_all();
    }
}

ReadingAhead::Chunk ReadingAhead::next() {
    const auto chunkOf = [](const Slot& s) { return Chunk{s.bytes.get(), s.size, s.error}; };
    if (ended_) return {nullptr, 0, slots_[taken_ % slots_.size()].error};
    if (!thread_.joinable()) {
        Slot& s = slots_[0];
        ended_ = !readInto(s);
        return chunkOf(s);
    }
    std::size_t index;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) ++taken_;
        holding_ = false;
        lock.unlock();
        changed_.notify_all();
        lock.lock();
        changed_.wait(lock, [this] { return filled_ > taken_; });
        index = taken_ % slots_.size();
        holding_ = true;
    }
    const Slot& s = slots_[index];
    ended_ = s.size == 0;
    return chunkOf(s);
}

}  // namespace platform
