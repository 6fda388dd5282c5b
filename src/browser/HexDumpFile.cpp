#include "browser/HexDumpFile.h"

#include "platform/system/ProcessUmask.h"
#include "platform/system/ReplacingFile.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Bytes read at a time. The text is written by a thread of its own while
// the next bytes are read and formatted, so a dump costs little more than
// writing its text; a few buffers in turn keep both sides busy.
constexpr std::size_t kChunk = 256 << 10;
constexpr int kBuffers = 3;

HexDumpFile::Result fail(HexDumpFile::Status s, int error) { return {s, error}; }

// Texts handed from the formatting thread to the writing one, in order.
class TextPipe {
public:
    TextPipe(platform::ReplacingFile& out, std::size_t bufferSize) : out_(out) {
        for (int i = 0; i < kBuffers; ++i) {
            buffers_.emplace_back(new char[bufferSize]);
            free_.push_back(i);
        }
        writer_ = std::thread([this] { writeAll(); });
    }
    ~TextPipe() { close(); }

    // A free buffer to fill, or -1 once a write has failed.
    int take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !free_.empty() || failed_; });
        if (failed_) return -1;
        const int i = free_.back();
        free_.pop_back();
        return i;
    }
    char* buffer(int i) { return buffers_[std::size_t(i)].get(); }
    void give(int i, std::size_t length) {
        {
            std::lock_guard lock(m_);
            full_.push_back({i, length});
        }
        cv_.notify_all();
    }
    // Waits for every text given to be written; false when a write failed.
    bool close() {
        {
            std::lock_guard lock(m_);
            closed_ = true;
        }
        cv_.notify_all();
        if (writer_.joinable()) writer_.join();
        return !failed_;
    }
    int error() const { return error_; }

private:
    void writeAll() {
        for (;;) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return !full_.empty() || closed_; });
            if (full_.empty()) return;
            const auto [i, length] = full_.front();
            full_.pop_front();
            lock.unlock();
            const bool ok = failed_ || out_.write(buffers_[std::size_t(i)].get(), length);
            lock.lock();
            if (!ok && !failed_) {
                failed_ = true;
                error_ = out_.error();
            }
            free_.push_back(i);
            lock.unlock();
            cv_.notify_all();
        }
    }

    platform::ReplacingFile& out_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int> free_;
    std::deque<std::pair<int, std::size_t>> full_;
    bool closed_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::thread writer_;
};

} // namespace

HexDumpFile::Result HexDumpFile::save(const std::string& sourcePath, const std::string& targetPath,
                                      HexDumpFormatter::Layout layout, platform::WorkControl* control) {
    // Non-blocking, so a pipe at the name never hangs the open; no link is followed.
    platform::UniqueFd src(::open(sourcePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!src) return fail(errno == ELOOP ? Status::SourceNotRegular : Status::SourceUnreadable, errno);
    struct stat sst;
    if (::fstat(src.get(), &sst) != 0) return fail(Status::SourceUnreadable, errno);
    if (!S_ISREG(sst.st_mode)) return fail(Status::SourceNotRegular, 0);
    ::fcntl(src.get(), F_SETFL, ::fcntl(src.get(), F_GETFL) & ~O_NONBLOCK);

    const std::size_t slash = targetPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == targetPath.size()) return fail(Status::TargetUnwritable, EINVAL);
    const std::string folder = slash == 0 ? "/" : targetPath.substr(0, slash);
    const std::string name = targetPath.substr(slash + 1);
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(Status::TargetUnwritable, errno);
    struct stat tst;
    if (::fstatat(dir.get(), name.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0 && tst.st_dev == sst.st_dev &&
        tst.st_ino == sst.st_ino)
        return fail(Status::TargetIsSource, 0);

    platform::ReplacingFile out(dir.get(), name);
    if (!out.valid()) return fail(Status::TargetUnwritable, out.error());
    ::posix_fadvise(src.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<unsigned char[]> buf(new unsigned char[kChunk]);
    const std::size_t textSize = std::max(HexDumpFormatter::maxFeedText(kChunk), HexDumpFormatter::kMaxFinishText);
    HexDumpFormatter formatter(layout);
    if (control) control->setTotal(std::uint64_t(sst.st_size));
    {
        TextPipe pipe(out, textSize);
        for (;;) {
            // The temporary goes with `out`: a stopped dump leaves no trace.
            if (platform::WorkControl::stopped(control)) return fail(Status::Stopped, 0);
            const ssize_t n = ::read(src.get(), buf.get(), kChunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(Status::SourceUnreadable, errno);
            }
            const int t = pipe.take();
            if (t < 0) break;  // the write failed: said below
            const std::size_t length = n == 0 ? formatter.finish(pipe.buffer(t))
                                              : formatter.feed(buf.get(), std::size_t(n), pipe.buffer(t));
            pipe.give(t, length);
            if (n == 0) break;
            platform::WorkControl::advance(control, std::uint64_t(n));
        }
        if (!pipe.close()) return fail(Status::TargetUnwritable, pipe.error());
    }
    // A text file like any other the user makes: the usual mode, not the temporary's 0600.
    out.setMode(0666 & ~platform::processUmask());
    // No fsync: a dump can always be made again, and the rename alone keeps
    // an earlier file whole when anything here fails.
    if (!out.commit(false)) return fail(Status::TargetUnwritable, out.error());
    return {};
}
