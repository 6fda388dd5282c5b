#pragma once
// Reads a file from its start on a thread of its own, a few chunks ahead of
// the one who takes them, so that copying the bytes out of the page cache
// overlaps with whatever is done with them. Where the file was written in
// small pieces its cached pages are small and reading them costs about as
// much as writing twice as many bytes: done in turn, the two add up.
//
// One taker, on one thread. Destroying the reader stops its thread at once,
// whatever it was doing; the descriptor is borrowed and must outlive it.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ReadingAhead {
public:
    ReadingAhead(int fd, std::size_t chunkSize, std::size_t chunks = 3);
    ReadingAhead(const ReadingAhead&) = delete;
    ReadingAhead& operator=(const ReadingAhead&) = delete;
    ~ReadingAhead();

    // The next bytes of the file, in order. `size` 0 with `error` 0 is the
    // end; `error` is a read's errno, after which nothing more comes. The
    // bytes stay valid until the next call, which gives their buffer back.
    struct Chunk {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        int error = 0;
    };
    Chunk next();

private:
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        int error = 0;
    };
    // Reads the chunk at `offset_` into `slot`; true while more may follow.
    bool readInto(Slot& slot);
    void run();

    const int fd_;
    const std::size_t chunkSize_;
    std::vector<Slot> slots_;
    off_t offset_ = 0;  // the reading side's alone

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;  // chunks read so far
    std::size_t taken_ = 0;   // chunks whose buffer is back
    bool stop_ = false;

    bool holding_ = false;  // the taker holds slot taken_ % size
    bool ended_ = false;    // the taker has had the end or an error
    std::thread thread_;
};

}  // namespace platform
