#include "zip/MemberDeflater.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zip {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kWindow = 32 * 1024;
constexpr int kLevel = 6;  // what "zip -6" and zlib's default give

// A fixed set of threads taking jobs from one queue; they live as long as the
// program and never touch the archive.
class DeflatePool {
public:
    static DeflatePool& instance() {
        static DeflatePool pool;
        return pool;
    }
    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    std::future<void> post(std::function<void()> job) {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(job));
        std::future<void> f = task->get_future();
        {
            std::lock_guard<std::mutex> lock(m_);
            q_.emplace_back([task] { (*task)(); });
        }
        cv_.notify_one();
        return f;
    }

private:
    DeflatePool() {
        unsigned n = std::thread::hardware_concurrency();
        if (n > 8) n = 8;
        if (n < 2) n = 0;
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
    }
    ~DeflatePool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return stop_ || !q_.empty(); });
                if (q_.empty()) return;
                job = std::move(q_.front());
                q_.pop_front();
            }
            job();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

// One deflate state per thread and level, reset for each block: setting one
// up costs far more than a block of small files takes to compress.
struct ThreadDeflate {
    z_stream z{};
    bool ok = false;
    explicit ThreadDeflate(int level) {
        ok = deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~ThreadDeflate() {
        if (ok) deflateEnd(&z);
    }
};

// Bytes that are already compressed (pictures, archives, media) use nearly
// all 8 bits of every byte. Deflate cannot shrink them, and searching them
// for matches is the slowest work it does; such blocks are written as stored
// deflate blocks instead. The byte histogram decides, which costs a fraction
// of a percent of the search.
bool looksIncompressible(const std::string& data) {
    if (data.size() < 16384) return false;
    std::array<std::uint32_t, 256> count{};
    for (const char c : data) ++count[static_cast<unsigned char>(c)];
    const double n = static_cast<double>(data.size());
    double sum = 0;
    for (const std::uint32_t c : count)
        if (c) sum += c * std::log2(static_cast<double>(c));
    const double bitsPerByte = std::log2(n) - sum / n;
    return bitsPerByte > 7.97;
}

}  // namespace

struct MemberDeflater::Block {
    std::string input;
    std::string dictionary;
    bool last = false;
    std::string output;
    std::uint32_t crc = 0;
    bool ok = false;

    void run() {
        thread_local ThreadDeflate searching(kLevel);
        thread_local ThreadDeflate storing(0);
        const bool store = looksIncompressible(input);
        ThreadDeflate& t = store ? storing : searching;
        if (!t.ok || deflateReset(&t.z) != Z_OK) return;
        crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
        if (!store && !dictionary.empty() &&
            deflateSetDictionary(&t.z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())) != Z_OK)
            return;
        output.resize(deflateBound(&t.z, input.size()) + 16);
        t.z.next_in = reinterpret_cast<Bytef*>(input.data());
        t.z.avail_in = static_cast<uInt>(input.size());
        t.z.next_out = reinterpret_cast<Bytef*>(output.data());
        t.z.avail_out = static_cast<uInt>(output.size());
        // A sync flush ends the block on a byte boundary without ending the stream.
        const int rc = deflate(&t.z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? rc != Z_STREAM_END : (rc != Z_OK || t.z.avail_in != 0)) return;
        output.resize(output.size() - t.z.avail_out);
        ok = true;
    }
};

unsigned MemberDeflater::workerCount() { return DeflatePool::instance().size(); }

std::shared_future<MemberDeflater::Deflated> MemberDeflater::deflateAhead(std::string input) {
    auto b = std::make_shared<Block>();
    b->input = std::move(input);
    b->last = true;
    auto task = std::make_shared<std::packaged_task<Deflated()>>([b] {
        b->run();
        Deflated d;
        d.output = std::move(b->output);
        d.crc = b->crc;
        d.size = b->input.size();
        d.ok = b->ok;
        return d;
    });
    std::shared_future<Deflated> f = task->get_future().share();
    DeflatePool& pool = DeflatePool::instance();
    if (pool.size() == 0) (*task)();
    else
        pool.post([task] { (*task)(); });
    return f;
}

MemberDeflater::MemberDeflater(Sink sink) : sink_(std::move(sink)) { pending_.reserve(kBlockSize); }

MemberDeflater::~MemberDeflater() {
    // Jobs still running hold their blocks themselves; only wait for them.
    for (auto& f : inFlight_) f.second.wait();
}

void MemberDeflater::Write(const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t n = std::min(kBlockSize - pending_.size(), data.size() - at);
        pending_.append(data, at, n);
        at += n;
        if (pending_.size() == kBlockSize) submit(false);
    }
}

void MemberDeflater::submit(bool last) {
    auto b = std::make_shared<Block>();
    b->input.swap(pending_);
    pending_.clear();
    pending_.reserve(kBlockSize);
    b->dictionary = window_;
    b->last = last;
    if (b->input.size() >= kWindow) {
        window_.assign(b->input, b->input.size() - kWindow, kWindow);
    } else {
        window_ += b->input;
        if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
    }
    DeflatePool& pool = DeflatePool::instance();
    if (pool.size() == 0) {
        std::promise<void> done;
        b->run();
        done.set_value();
        inFlight_.emplace_back(b, done.get_future());
    } else {
        inFlight_.emplace_back(b, pool.post([b] { b->run(); }));
    }
    // Twice as many blocks as threads keeps every thread busy while the
    // oldest block is written.
    const std::size_t limit = std::max<std::size_t>(2, 2 * static_cast<std::size_t>(pool.size()));
    while (
        inFlight_.size() > limit ||
        (!inFlight_.empty() && inFlight_.front().second.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        drainFront();
}

void MemberDeflater::drainFront() {
    auto [b, f] = std::move(inFlight_.front());
    inFlight_.pop_front();
    f.get();
    if (!b->ok) failed_ = true;
    const auto len = static_cast<uLong>(b->input.size());
    crc_ = in_ == 0 ? b->crc : static_cast<std::uint32_t>(::crc32_combine(crc_, b->crc, static_cast<z_off_t>(len)));
    in_ += b->input.size();
    if (!failed_) {
        if (!sink_(b->output)) failed_ = true;
        else
            out_ += b->output.size();
    }
}

bool MemberDeflater::finish() {
    if (!finished_) {
        finished_ = true;
        submit(true);
        while (!inFlight_.empty()) drainFront();
    }
    return !failed_;
}

}  // namespace zip
