#include "platform/walking/FolderSizeWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/identity/FileSystemPlace.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/DescriptorBudget.h"
#include "platform/walking/FolderReader.h"

namespace platform {

namespace {

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// One step of a path from the start folder. `ino` is what the folder was
// when it was first opened; 0 for a folder not opened yet, which is only
// checked to stay on the file system.
struct Step {
    std::string name;
    ino_t ino = 0;
};
using Steps = std::vector<Step>;

// A folder handed to another thread: the way to it from the start folder,
// and a descriptor of the folder above it so that opening it costs one step
// however deep it lies.
struct Task {
    Steps steps;
    UniqueFd parent;
};

class Walk {
public:
    Walk(int rootFd, const FileSystemPlace& place, int threads, int perThreadBudget, const WorkControl* cancel)
        : rootFd_(rootFd), place_(place), threads_(threads), budget_(perThreadBudget), cancel_(cancel) {}

    FolderSizeWalker::Result run(const struct stat& rootStat) {
        queue_.push_back(Task{});
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads_; ++i) helpers.emplace_back([this] { worker(); });
        worker();
        for (auto& t : helpers) t.join();

        FolderSizeWalker::Result r;
        r.fileBytes = fileBytes_;
        r.folderBytes = saturatingAdd(folderBytes_, rootStat.st_size);
        r.files = files_;
        r.folders = folders_ + 1;
        r.firstError = firstError_;
        if (rootUnreadable_) r.outcome = FolderSizeWalker::Outcome::Unreadable;
        else if (cancelled())
            r.outcome = FolderSizeWalker::Outcome::Cancelled;
        else if (incomplete_)
            r.outcome = FolderSizeWalker::Outcome::Incomplete;
        else
            r.outcome = FolderSizeWalker::Outcome::Complete;
        return r;
    }

private:
    struct Frame {
        UniqueFd fd;
        Step step;                  // how this folder is reached from the one above
        std::vector<Step> pending;  // sub-folders still to walk
    };

    struct Totals {
        std::int64_t fileBytes = 0, folderBytes = 0;
        std::uint64_t files = 0, folders = 0;
    };

    bool cancelled() const { return WorkControl::stopped(cancel_); }

    void fail(SystemError err) {
        incomplete_ = true;
        // Only the first failure is kept: the threads' joins publish it.
        if (!failed_.exchange(true)) firstError_ = err ? err : SystemError(EIO);
    }

    std::optional<Task> take() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!queue_.empty()) {
                Task s = std::move(queue_.back());
                queue_.pop_back();
                return s;
            }
            if (done_) return std::nullopt;
            ++idle_;
            idleHint_.store(idle_, std::memory_order_relaxed);
            if (idle_ == threads_) {
                done_ = true;
                wake_.notify_all();
                return std::nullopt;
            }
            wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
            --idle_;
            idleHint_.store(idle_, std::memory_order_relaxed);
        }
    }

    // Whether a handed folder would find an idle thread now; the queue never
    // holds more than there are threads waiting, which bounds its descriptors.
    bool wanted() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(queue_.size()) < idle_;
    }

    void give(Task task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Opens `name` below `dirFd` as a folder on the start folder's mount:
    // anything mounted there answers EXDEV, a folder whose mount cannot be
    // told ENOTSUP. On a shortage of descriptors it gives back those of
    // folders it is not reading, and tries again.
    UniqueFd openFolder(int dirFd, const std::string& name, struct stat& st, SystemError& err) {
        for (;;) {
            int fd = ::openat(dirFd, name.c_str(), kOpenDirFlags);
            if (fd >= 0) {
                UniqueFd owned(fd);
                FileSystemPlace place;
                if (!FileSystemPlace::of(fd, "", AT_EMPTY_PATH, place, &st)) {
                    err = errno;
                    return {};
                }
                if (!place.sameAs(place_)) {
                    err = place.mountId == 0 ? ENOTSUP : EXDEV;
                    return {};
                }
                err = SystemError();
                return owned;
            }
            const int error = errno;
            err = error;
            if (!DescriptorBudget::exhausted(error) || !shed(dirFd)) return {};
        }
    }

    // Closes the shallowest open folder of this thread that is not `keep`.
    bool shed(int keep) {
        for (auto& f : *frames_) {
            if (f.fd.valid() && f.fd.get() != keep && &f != &frames_->back()) {
                f.fd.reset();
                --open_;
                return true;
            }
        }
        return false;
    }

    // Opens the folder that `steps` leads to from the start folder, checking
    // at each step that it is still the folder first seen there.
    UniqueFd openSteps(const Steps& steps, size_t count, struct stat& st, SystemError& err) {
        UniqueFd cur;
        int at = rootFd_;
        for (size_t i = 0; i < count; ++i) {
            UniqueFd next = openFolder(at, steps[i].name, st, err);
            if (!next) return {};
            if (steps[i].ino != 0 && st.st_ino != steps[i].ino) {
                err = SystemError::Reason::NotShown;
                return {};
            }
            cur = std::move(next);
            at = cur.get();
        }
        if (count == 0) {
            // The start folder itself: a description of its own, so its
            // reading position is ours.
            int fd = ::openat(rootFd_, ".", kOpenDirFlags);
            if (fd < 0) {
                err = errno;
                return {};
            }
            cur.reset(fd);
            ::fstat(fd, &st);
        }
        err = SystemError();
        return cur;
    }

    // Reads one folder whole: its files are counted, its sub-folders kept.
    bool list(Frame& f, Totals& t, FolderReader& reader, bool isStart) {
        const int fd = f.fd.get();
        reader.start(fd);
        FolderRecord r;
        while (reader.next(r)) {
            if (cancelled()) return false;
            isStart = false;
            if (r.type == DT_DIR) f.pending.push_back(Step{std::string(r.name), 0});
            else
                count(f, t, fd, r.name.data());
        }
        if (reader.error() != 0) {
            if (isStart) rootUnreadable_ = true;
            fail(reader.error());
            return false;
        }
        return !cancelled();
    }

    // A non-folder's length, or a sub-folder kept for later where the record
    // did not tell the kind.
    void count(Frame& f, Totals& t, int fd, const char* name) {
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the listing: it is no longer part of the folder.
            if (errno != ENOENT) fail(errno);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            f.pending.push_back(Step{name, 0});
            return;
        }
        // A file bound over another file system's is not ours to count.
        if (st.st_dev != place_.dev) return;
        if (st.st_nlink > 1) {
            std::lock_guard lock(linkMutex_);
            if (!linked_.insert(st.st_ino).second) return;
        }
        t.fileBytes = saturatingAdd(t.fileBytes, st.st_size);
        ++t.files;
    }

    void worker() {
        Totals t;
        FolderReader reader;
        while (auto task = take()) {
            walkTask(*task, t, reader);
        }
        std::lock_guard lock(mutex_);
        fileBytes_ = saturatingAdd(fileBytes_, t.fileBytes);
        folderBytes_ = saturatingAdd(folderBytes_, t.folderBytes);
        files_ += t.files;
        folders_ += t.folders;
    }

    void walkTask(Task& task, Totals& t, FolderReader& reader) {
        const Steps& base = task.steps;
        if (cancelled()) return;
        std::vector<Frame> frames;
        frames_ = &frames;
        open_ = 0;
        const bool isStart = base.empty();

        struct stat st;
        SystemError err;
        UniqueFd fd;
        if (task.parent) {
            fd = openFolder(task.parent.get(), base.back().name, st, err);
            task.parent.reset();
        } else {
            fd = openSteps(base, base.size(), st, err);
        }
        if (!fd) {
            if (isStart) rootUnreadable_ = true;
            // A folder removed since it was listed is no longer part of the tree.
            if (err != ENOENT && err != EXDEV) fail(err);
            return;
        }
        if (!isStart) {
            t.folderBytes = saturatingAdd(t.folderBytes, st.st_size);
            ++t.folders;
        }
        frames.reserve(64);
        frames.push_back(Frame{std::move(fd), base.empty() ? Step{} : Step{base.back().name, st.st_ino}, {}});
        ++open_;
        if (!list(frames.back(), t, reader, isStart)) return;

        while (!frames.empty()) {
            if (cancelled()) return;
            Frame& top = frames.back();
            if (top.pending.empty()) {
                if (top.fd.valid()) --open_;
                frames.pop_back();
                continue;
            }
            if (idleHint_.load(std::memory_order_relaxed) > 0) donate(base, frames);
            if (top.pending.empty()) continue;
            Step next = std::move(top.pending.back());
            top.pending.pop_back();
            if (!top.fd.valid() && !reopen(base, frames, frames.size() - 1)) {
                top.pending.clear();
                continue;
            }
            UniqueFd child = openFolder(top.fd.get(), next.name, st, err);
            if (!child) {
                // Something mounted here is not part of this folder.
                if (err != ENOENT && err != EXDEV) fail(err);
                continue;
            }
            t.folderBytes = saturatingAdd(t.folderBytes, st.st_size);
            ++t.folders;
            // A folder with nothing left to walk needs its descriptor no more.
            if (top.pending.empty()) {
                top.fd.reset();
                --open_;
            }
            frames.push_back(Frame{std::move(child), Step{next.name, st.st_ino}, {}});
            ++open_;
            while (open_ > budget_ && shed(frames.back().fd.get())) {}
            if (!list(frames.back(), t, reader, false)) {
                if (cancelled()) return;
                frames.back().pending.clear();
            }
            // Listing done: the new folder only needs its descriptor to open
            // its sub-folders.
            if (frames.back().pending.empty() && frames.back().fd.valid()) {
                frames.back().fd.reset();
                --open_;
            }
        }
    }

    // Reopens frame `i` by name from the nearest open folder above it. The
    // folders on the way that still have sub-folders waiting stay open too:
    // they are the next to be needed on the way back up.
    bool reopen(const Steps& base, std::vector<Frame>& frames, size_t i) {
        size_t j = i;
        while (j > 0 && !frames[j - 1].fd.valid()) --j;
        struct stat st;
        SystemError err;
        UniqueFd transientFd;
        int at = -1;
        if (j == 0) {
            // Nothing above is open: start again from the start folder.
            Steps path = base;
            if (!path.empty()) path.back().ino = frames[0].step.ino;
            UniqueFd first = openSteps(path, path.size(), st, err);
            if (!first) {
                if (err != ENOENT) fail(err ? err : SystemError(SystemError::Reason::NotShown));
                return false;
            }
            if (i == 0 || !frames[0].pending.empty()) {
                frames[0].fd = std::move(first);
                ++open_;
                at = frames[0].fd.get();
            } else {
                transientFd = std::move(first);
                at = transientFd.get();
            }
            if (i == 0) return true;
            j = 1;
        } else {
            at = frames[j - 1].fd.get();
        }
        for (size_t k = j; k <= i; ++k) {
            UniqueFd next = openFolder(at, frames[k].step.name, st, err);
            if (!next || st.st_ino != frames[k].step.ino) {
                // Moved or replaced since we were there: what is there now is
                // not the folder whose remaining entries we hold.
                if (!next && err == ENOENT) return false;
                fail(next ? SystemError(SystemError::Reason::NotShown) : err);
                return false;
            }
            if (k == i || !frames[k].pending.empty()) {
                frames[k].fd = std::move(next);
                ++open_;
                at = frames[k].fd.get();
                while (open_ > budget_ && shed(at)) {}
            } else {
                transientFd = std::move(next);
                at = transientFd.get();
            }
        }
        return frames[i].fd.valid();
    }

    // Hands a waiting sub-folder to an idle thread, from the shallowest
    // folder that has one to spare: the bigger share of work, most likely.
    void donate(const Steps& base, std::vector<Frame>& frames) {
        if (!wanted()) return;
        for (size_t i = 0; i < frames.size(); ++i) {
            Frame& f = frames[i];
            bool spare = i + 1 < frames.size() ? !f.pending.empty() : f.pending.size() > 1;
            if (!spare || !f.fd.valid()) continue;
            int fd = ::fcntl(f.fd.get(), F_DUPFD_CLOEXEC, 0);
            if (fd < 0) return;
            Task task{base, UniqueFd(fd)};
            if (!task.steps.empty()) task.steps.back().ino = frames[0].step.ino;
            for (size_t k = 1; k <= i; ++k) task.steps.push_back(frames[k].step);
            task.steps.push_back(std::move(f.pending.front()));
            f.pending.erase(f.pending.begin());
            give(std::move(task));
            return;
        }
    }

    const int rootFd_;
    const FileSystemPlace place_;
    const int threads_;
    const int budget_;
    const WorkControl* cancel_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Task> queue_;
    int idle_ = 0;
    bool done_ = false;
    std::atomic<int> idleHint_{0};

    std::mutex linkMutex_;
    std::unordered_set<ino_t> linked_;

    std::atomic<bool> incomplete_{false};
    std::atomic<bool> rootUnreadable_{false};
    std::atomic<bool> failed_{false};
    SystemError firstError_;

    std::int64_t fileBytes_ = 0, folderBytes_ = 0;
    std::uint64_t files_ = 0, folders_ = 0;

    // Per thread: the folders it is walking and how many it holds open.
    static thread_local std::vector<Frame>* frames_;
    static thread_local int open_;
};

thread_local std::vector<Walk::Frame>* Walk::frames_ = nullptr;
thread_local int Walk::open_ = 0;

}  // namespace

FolderSizeWalker::Result FolderSizeWalker::walk(const std::string& path, const Options& options,
                                                const WorkControl* cancel) {
    Result r;
    if (path.empty() || path[0] != '/') {
        r.firstError = ENOENT;
        return r;
    }
    int fd = ::open(path.c_str(), kOpenDirFlags);
    if (fd < 0) {
        int err = errno;
        struct stat st;
        // A file, or a link (never followed): its own length.
        if ((err == ENOTDIR || err == ELOOP) && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            r.outcome = Outcome::Complete;
            r.fileBytes = st.st_size;
            r.files = 1;
            return r;
        }
        r.firstError = err;
        return r;
    }
    return walkOpen(fd, options, cancel);
}

FolderSizeWalker::Result FolderSizeWalker::walkHeld(int heldFd, const Options& options, const WorkControl* cancel) {
    Result r;
    struct stat held;
    if (heldFd < 0 || ::fstat(heldFd, &held) != 0) {
        r.firstError = heldFd < 0 ? EBADF : errno;
        return r;
    }
    if (!S_ISDIR(held.st_mode)) {
        r.outcome = Outcome::Complete;
        r.fileBytes = held.st_size;
        r.files = 1;
        return r;
    }
    // The descriptor's own entry leads to the held folder whatever its name
    // is now (a path-only descriptor cannot be read from itself).
    UniqueFd fd(::open(("/proc/self/fd/" + std::to_string(heldFd)).c_str(), kOpenDirFlags & ~O_NOFOLLOW));
    struct stat opened;
    if (!fd) {
        r.firstError = errno;
        return r;
    }
    if (::fstat(fd.get(), &opened) != 0) {
        r.firstError = errno;
        return r;
    }
    if (opened.st_dev != held.st_dev || opened.st_ino != held.st_ino) {
        r.firstError = SystemError::Reason::NotShown;
        return r;
    }
    return walkOpen(fd.release(), options, cancel);
}

FolderSizeWalker::Result FolderSizeWalker::walkOpen(int fd, const Options& options, const WorkControl* cancel) {
    Result r;
    UniqueFd root(fd);
    struct stat st;
    FileSystemPlace place;
    if (!FileSystemPlace::of(fd, "", AT_EMPTY_PATH, place, &st)) {
        r.firstError = errno;
        return r;
    }
    int threads = options.threads;
    if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int maxOpen = DescriptorBudget::forWalk(options.maxOpenDescriptors);
    // Fewer threads rather than more descriptors than allowed: each needs four.
    threads = std::clamp((maxOpen - 1) / 4, 1, threads);
    // The start folder's descriptor is held throughout; each thread may
    // hold two more than its share for a moment while it reopens a folder,
    // and one more waits with each folder handed to an idle thread.
    int budget = std::max(1, (maxOpen - 1) / threads - 3);
    Walk walk(fd, place, threads, budget, cancel);
    return walk.run(st);
}

}  // namespace platform
