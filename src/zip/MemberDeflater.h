#pragma once
// Deflates one member's bytes into raw deflate data, block by block on worker
// threads, and hands the output to a sink strictly in order. Each block is
// primed with the 32 KiB that precede it and ends on a byte boundary, so the
// blocks join into one stream that any inflater reads; the CRC-32 of all the
// input is kept alongside. At most a few blocks are in flight, so memory stays
// bounded whatever the member's size.
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace zip {

class MemberDeflater {
public:
    // Receives compressed bytes in order; false stops the work (a failed write).
    using Sink = std::function<bool(const std::string&)>;

    explicit MemberDeflater(Sink sink);
    ~MemberDeflater();
    MemberDeflater(const MemberDeflater&) = delete;
    MemberDeflater& operator=(const MemberDeflater&) = delete;

    void Write(const std::string& data);
    // Ends the stream and waits for all output. False when the sink refused.
    bool finish();

    std::uint32_t crc() const { return crc_; }
    std::uint64_t bytesOut() const { return out_; }
    bool failed() const { return failed_; }

    // Worker threads shared by all deflaters (0: deflate on the caller's thread).
    static unsigned workerCount();

    // A whole small member deflated on a worker while the caller goes on:
    // a folder walk compresses the files ahead of the one it writes.
    struct Deflated {
        std::string output;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        bool ok = false;
    };
    static std::shared_future<Deflated> deflateAhead(std::string input);

private:
    struct Block;
    void submit(bool last);
    void drainFront();

    Sink sink_;
    std::string pending_;
    std::string window_;  // the last 32 KiB given, the next block's dictionary
    std::deque<std::pair<std::shared_ptr<Block>, std::future<void>>> inFlight_;
    std::uint32_t crc_ = 0;
    std::uint64_t in_ = 0;
    std::uint64_t out_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace zip
