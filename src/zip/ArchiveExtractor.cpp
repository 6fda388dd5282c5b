#include "zip/ArchiveExtractor.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "platform/identity/RootedFolderOpener.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/DescriptorBudget.h"
#include "zip/DestinationNameKey.h"
#include "zip/ExtractionFolders.h"
#include "zip/FailureDetail.h"
#include "zip/PreparedEntryFile.h"
#include "zip/ZipArchive.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"

namespace zip {

namespace {

// The keys of the place `names` leads to: the item and its companion.
std::vector<std::string> keysOf(const std::vector<std::string>& names) {
    std::string folder;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) folder += DestinationNameKey::of(names[i]) + "/";
    const std::string last = DestinationNameKey::of(names.back());
    return {folder + last, folder + "._" + last};
}

// How many entries may be decoded ahead of the first not yet decided: each
// holds up to four descriptors until its turn (its folder, its temporary
// file, its resource fork's, its mode kept for last). They come out of what
// the process may still open, the descriptors it holds already counted,
// after what each thread needs besides (its folders, the archive's reader)
// and a share for the rest of the process. Far enough ahead that a large
// member does not leave the workers idle behind it, when there is room.
std::size_t entriesAhead(unsigned threads) {
    const long spare = platform::DescriptorBudget::spare(1L << 20);
    const long besides = 64 + 8 * static_cast<long>(threads);
    return static_cast<std::size_t>(std::clamp((spare - besides) / 4, 1L, 1024L));
}

}  // namespace

ArchiveExtractor::ArchiveExtractor(ZipArchive& archive, std::string root, unsigned threads, AfterFailure afterFailure)
    : archive_(archive),
      root_(std::move(root)),
      threads_(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      stopAtFailure_(afterFailure == AfterFailure::Stop),
      // Each entry decoded ahead holds a few descriptors until its turn.
      window_(entriesAhead(threads_)) {
    const std::int32_t count = archive_.EntryCount();
    for (std::int32_t i = 1; i <= count; ++i) entries_.push_back(archive_.Entry(i));
    outcomes_.assign(entries_.size(), Outcome::Pending);
    messages_.resize(entries_.size());
    work_.resize(entries_.size());
    firstFailure_ = entries_.size();
}

ArchiveExtractor::~ArchiveExtractor() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    queued_.notify_all();
    finished_.notify_all();
    if (walker_.joinable()) walker_.join();
    for (auto& t : workers_) t.join();
}

void ArchiveExtractor::start() {
    if (started_) return;
    started_ = true;
    if (entries_.empty()) return;
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back(&ArchiveExtractor::work, this);
    walker_ = std::thread(&ArchiveExtractor::walk, this);
}

bool ArchiveExtractor::waitFor(std::int32_t index, std::string& message) {
    start();
    if (index < 1 || index > EntryCount()) return false;
    const auto i = static_cast<std::size_t>(index - 1);
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [&] { return outcomes_[i] != Outcome::Pending; });
    message = messages_[i];
    return outcomes_[i] == Outcome::Done;
}

std::int32_t ArchiveExtractor::Run() {
    std::string message;
    std::int32_t first = 0;
    for (std::int32_t i = 1; i <= EntryCount(); ++i)
        if (!waitFor(i, message) && first == 0) first = i;
    return first;
}

bool ArchiveExtractor::conflicts(const std::vector<std::string>& keys) const {
    if (held_.empty()) return false;
    // Every folder on the way, the item, its companion.
    const std::string& item = keys[0];
    for (std::size_t slash = item.find('/'); slash != std::string::npos; slash = item.find('/', slash + 1))
        if (held_.count(item.substr(0, slash))) return true;
    return held_.count(item) > 0 || held_.count(keys[1]) > 0;
}

void ArchiveExtractor::decide(std::size_t index, bool ok, std::string message) {
    Work& w = work_[index];
    outcomes_[index] = ok ? Outcome::Done : Outcome::Failed;
    if (!ok) messages_[index] = std::move(message);
    for (const auto& k : w.keys) {
        auto it = held_.find(k);
        if (it != held_.end() && --it->second == 0) held_.erase(it);
    }
    w.keys.clear();
    w.file.reset();
    nextToDecide_ = index + 1;
    if (ok || !stopAtFailure_) return;
    // Nothing after a failure takes effect.
    stopped_ = true;
    stoppedAt_ = index;
    cleanUpPending_ = true;
    held_.clear();
    cleanUpAfterStop();
}

void ArchiveExtractor::cleanUpAfterStop() {
    if (!cleanUpPending_ || preparing_ > 0 || placing_) return;
    cleanUpPending_ = false;
    const auto& ex = archive_.data()->extraction;
    const int root = ex && ex->folders.valid() ? ex->folders.rootFd() : -1;
    for (std::size_t j = work_.size(); j-- > stoppedAt_ + 1;) {
        Work& w = work_[j];
        w.file.reset();  // what was decoded ahead, with its temporary file
        if (outcomes_[j] == Outcome::Pending) outcomes_[j] = Outcome::NotStarted;
        // Made for this entry alone, so empty now: innermost first.
        for (auto it = w.madeFolders.rbegin(); root >= 0 && it != w.madeFolders.rend(); ++it)
            ::unlinkat(root, it->c_str(), AT_REMOVEDIR);
        w.madeFolders.clear();
    }
    finished_.notify_all();
}

void ArchiveExtractor::advance(std::unique_lock<std::mutex>& lock) {
    if (committing_) return;  // the thread committing goes on with this one
    committing_ = true;
    while (!stopped_ && nextToDecide_ < work_.size()) {
        const std::size_t i = nextToDecide_;
        Work& w = work_[i];
        if (w.state == Work::State::None) break;
        if (w.state == Work::State::Done || w.state == Work::State::Failed) {
            decide(i, w.state == Work::State::Done, std::move(w.message));
            continue;
        }
        const bool retry = w.state == Work::State::Retry;
        std::unique_ptr<PreparedEntryFile> file = std::move(w.file);
        lock.unlock();
        ZipEntry& entry = *entries_[i];
        std::string message;
        bool ok = false;
        if (!retry) {
            ok = entry.commitPlaced(*file);
            if (!ok) message = entry.ErrorMessage();
            file.reset();
        }
        if (retry || (!ok && entry.ranOutOfDescriptors())) {
            ok = retry && retryInTurn(entry, message);
            if (!ok && entry.ranOutOfDescriptors()) {
                // Still none to spare: the files decoded ahead give theirs
                // back and are decoded again in their turn, as in order.
                lock.lock();
                giveBackDecodedAhead(i);
                lock.unlock();
                ok = retryInTurn(entry, message);
            }
        }
        lock.lock();
        decide(i, ok, std::move(message));
    }
    committing_ = false;
    finished_.notify_all();
}

void ArchiveExtractor::walk() {
    std::size_t i = 0;
    for (; i < entries_.size(); ++i) {
        ZipEntry& entry = *entries_[i];
        std::vector<std::string> names;
        try {
            names = entry.plainDestinationNames();
        } catch (const std::exception& e) {
            entry.setErrorDetail(failureDetail("ArchiveExtractor::walk", e));
            names.clear();  // taken on its own, after every entry before it
        }
        const std::vector<std::string> keys = names.empty() ? std::vector<std::string>() : keysOf(names);

        std::unique_lock<std::mutex> lock(m_);
        if (!awaitRoom(lock, i, keys)) break;
        const bool inTurn = nextToDecide_ == i;
        lock.unlock();
        Placement placement = place(entry, names, inTurn);
        lock.lock();
        if (!record(lock, i, keys, placement)) break;
        if (placement.next != Placement::Next::InTurn) continue;

        auto ended = [&] { return stopping_ || stopped_ || firstFailure_ < i; };
        finished_.wait(lock, [&] { return ended() || nextToDecide_ == i; });
        if (ended()) break;
        lock.unlock();
        placement = extractInTurn(entry);
        lock.lock();
        if (!record(lock, i, keys, placement)) break;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        // Entries never placed: after a failure, or the extractor going.
        for (std::size_t j = i; j < entries_.size(); ++j)
            if (outcomes_[j] == Outcome::Pending && work_[j].state == Work::State::None && work_[j].keys.empty())
                outcomes_[j] = Outcome::NotStarted;
        walkDone_ = true;
        cleanUpAfterStop();
    }
    queued_.notify_all();
    finished_.notify_all();
}

bool ArchiveExtractor::awaitRoom(std::unique_lock<std::mutex>& lock, std::size_t index,
                                 const std::vector<std::string>& keys) {
    auto ended = [&] { return stopping_ || stopped_ || firstFailure_ < index; };
    // A path with "..", "." or empty components may reach anything already
    // placed: it waits for every entry before it.
    finished_.wait(lock, [&] {
        return ended() ||
               (index < nextToDecide_ + window_ && (keys.empty() ? nextToDecide_ == index : !conflicts(keys)));
    });
    if (ended()) return false;
    placing_ = true;
    return true;
}

namespace {

// Runs one step of the walker on an entry into `p`; what it throws fails the
// entry as extracting the entry alone would.
template <class Placement, class Step>
void guarded(ZipEntry& entry, Placement& p, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        entry.setErrorDetail(failureDetail("ArchiveExtractor::walk", e));
        p.next = Placement::Next::Decided;
        p.ok = false;
        p.message = "Internal error (exception)";
        p.folder.reset();
    }
}

}  // namespace

ArchiveExtractor::Placement ArchiveExtractor::place(ZipEntry& entry, const std::vector<std::string>& names,
                                                    bool inTurn) {
    Placement p;
    guarded(entry, p, [&] {
        // Folders made on the way are noted, to be taken away again should
        // an earlier entry fail.
        auto& ex = archive_.data()->extraction;
        const bool logged = ex && ex->folders.valid();
        if (logged) ex->folders.logMadeFolders(&p.made);
        std::optional<std::string> dest;
        try {
            dest = entry.MakeDestination(root_, false);
        } catch (...) {
            if (logged) ex->folders.logMadeFolders(nullptr);
            throw;
        }
        if (logged) ex->folders.logMadeFolders(nullptr);
        const bool placed = dest && !names.empty() && entry.canExtractPlaced();
        if (placed && !entry.IsDirectory()) {
            p.next = Placement::Next::Queue;
        } else if (placed) {
            bool madeIt = false;
            p.folder = entry.preparePlacedFolder(madeIt);
            if (madeIt) {
                std::string path;
                for (std::size_t k = 0; k < names.size(); ++k) path += (k ? "/" : "") + names[k];
                p.made.push_back(std::move(path));
            }
            if (p.folder) p.next = Placement::Next::Commit;
            else if (!inTurn && entry.ranOutOfDescriptors())
                p.next = Placement::Next::InTurn;
            else
                p.message = entry.ErrorMessage();
        } else if (!inTurn) {
            // An unusual place, or none: a destination that could not be made
            // may have wanted descriptors that entries ahead hold.
            p.next = Placement::Next::InTurn;
        } else {
            p.ok = entry.Extract(dest);
            if (!p.ok) p.message = entry.ErrorMessage();
        }
    });
    return p;
}

ArchiveExtractor::Placement ArchiveExtractor::extractInTurn(ZipEntry& entry) {
    Placement p;
    guarded(entry, p, [&] {
        p.ok = entry.Extract(entry.MakeDestination(root_, false));
        if (!p.ok) p.message = entry.ErrorMessage();
    });
    return p;
}

bool ArchiveExtractor::record(std::unique_lock<std::mutex>& lock, std::size_t index,
                              const std::vector<std::string>& keys, Placement& p) {
    placing_ = false;
    Work& w = work_[index];
    if (!p.made.empty()) w.madeFolders = std::move(p.made);
    if (stopping_ || stopped_ || firstFailure_ < index) {
        // Stopped meanwhile: this entry never takes effect.
        p.folder.reset();
        w.keys.clear();
        if (cleanUpPending_ || stopped_) {
            cleanUpPending_ = stopped_;
            cleanUpAfterStop();
        }
        return false;
    }
    switch (p.next) {
    case Placement::Next::InTurn: return true;
    case Placement::Next::Queue:
    case Placement::Next::Commit:
        // What may end at its names, a folder that may be renamed included,
        // is held until it took effect.
        if (p.next == Placement::Next::Queue || p.folder->mayRename) {
            w.keys = keys;
            for (const auto& k : keys) ++held_[k];
        }
        if (p.next == Placement::Next::Queue) {
            queue_.push_back(index);
            queued_.notify_one();
            return true;
        }
        w.state = Work::State::Prepared;
        w.file = std::move(p.folder);
        break;
    case Placement::Next::Decided:
        w.state = p.ok ? Work::State::Done : Work::State::Failed;
        w.message = std::move(p.message);
        if (!p.ok && stopAtFailure_) firstFailure_ = std::min(firstFailure_, index);
        break;
    }
    advance(lock);
    return true;
}

void ArchiveExtractor::giveBackDecodedAhead(std::size_t index) {
    for (std::size_t j = index + 1; j < work_.size(); ++j) {
        Work& w = work_[j];
        if (w.state != Work::State::Prepared || !w.file || w.file->isFolder) continue;
        w.file.reset();  // its temporary file goes with it
        w.state = Work::State::Retry;
    }
    window_ = 1;
}

bool ArchiveExtractor::openRoot(platform::RootedFolderOpener& folders, ZipEntry& entry) {
    const auto& ex = archive_.data()->extraction;
    if (folders.valid() || !ex || !ex->folders.valid()) return true;
    platform::UniqueFd root(::fcntl(ex->folders.rootFd(), F_DUPFD_CLOEXEC, 0));
    if (!root) {
        entry.failPlacing("Creating destination file failed", errno);
        return false;
    }
    folders.adoptRoot(std::move(root), ex->folders.rootPath());
    return true;
}

bool ArchiveExtractor::retryInTurn(ZipEntry& entry, std::string& message) {
    platform::RootedFolderOpener folders;
    std::unique_ptr<PreparedEntryFile> file;
    if (openRoot(folders, entry)) file = entry.preparePlaced(folders);
    const bool ok = file && entry.commitPlaced(*file);
    if (!ok) message = entry.ErrorMessage();
    return ok;
}

void ArchiveExtractor::work() {
    platform::RootedFolderOpener folders;
    for (;;) {
        std::size_t index;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(m_);
            queued_.wait(lock, [&] { return queueHead_ < queue_.size() || walkDone_ || stopping_; });
            if (queueHead_ == queue_.size()) return;
            index = queue_[queueHead_++];
            skip = stopping_ || stopped_ || firstFailure_ < index;
            if (!skip) ++preparing_;
        }
        std::unique_ptr<PreparedEntryFile> file;
        std::string message;
        bool ranOut = false;
        if (!skip) {
            ZipEntry& entry = *entries_[index];
            // The worker's own walker of the root the entry was placed below.
            if (openRoot(folders, entry)) file = entry.preparePlaced(folders);
            if (!file) message = entry.ErrorMessage();
            ranOut = !file && entry.ranOutOfDescriptors();
        }
        std::unique_lock<std::mutex> lock(m_);
        Work& w = work_[index];
        if (skip || stopped_ || stopping_) {
            // Never to take effect; its temporary file goes with it, before
            // the folder holding it may be taken away.
            w.keys.clear();
            file.reset();
            if (!skip) --preparing_;
            if (stopAtFailure_ && index > firstFailure_ && !stopped_) {
                // Decided later, in turn, with the failure before it.
            } else if (outcomes_[index] == Outcome::Pending && stopped_) {
                outcomes_[index] = Outcome::NotStarted;
            }
            cleanUpAfterStop();
            lock.unlock();
            finished_.notify_all();
            continue;
        }
        --preparing_;
        if (file) {
            w.state = Work::State::Prepared;
            w.file = std::move(file);
        } else if (ranOut) {
            // The entries decoded ahead hold what it lacked: it is done again
            // in its turn, and fewer are decoded ahead from now on.
            w.state = Work::State::Retry;
            window_ = std::max<std::size_t>(1, window_ / 2);
        } else {
            w.state = Work::State::Failed;
            w.message = std::move(message);
            if (stopAtFailure_) firstFailure_ = std::min(firstFailure_, index);
        }
        advance(lock);
        cleanUpAfterStop();
    }
}

}  // namespace zip
