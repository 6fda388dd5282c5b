#include "zip/ArchiveExtractor.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "platform/system/RootedFolderOpener.h"
#include "platform/system/UniqueFd.h"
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

std::string trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

ArchiveExtractor::ArchiveExtractor(ZipArchive& archive, std::string root, unsigned threads,
                                   AfterFailure afterFailure)
    : archive_(archive),
      root_(std::move(root)),
      threads_(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      stopAtFailure_(afterFailure == AfterFailure::Stop),
      // Each entry decoded ahead holds a few descriptors until its turn.
      window_(64 + 8 * static_cast<std::size_t>(threads_)) {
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

void ArchiveExtractor::Start() {
    if (started_) return;
    started_ = true;
    if (entries_.empty()) return;
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back(&ArchiveExtractor::work, this);
    walker_ = std::thread(&ArchiveExtractor::walk, this);
}

bool ArchiveExtractor::WaitFor(std::int32_t index, std::string& message) {
    Start();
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
        if (!WaitFor(i, message) && first == 0) first = i;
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

bool ArchiveExtractor::parentsExist(const std::vector<std::string>& names) const {
    const auto& ex = archive_.Data()->extraction;
    if (!ex || !ex->folders.valid() || ex->folders.rootPath() != trimmed(root_)) return false;
    const std::vector<std::string> parents(names.begin(), names.end() - 1);
    return ex->folders.open(parents, false) >= 0;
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
    // Nothing after a failure takes effect: what was decoded ahead is dropped.
    stopped_ = true;
    for (std::size_t j = index + 1; j < work_.size(); ++j) {
        if (outcomes_[j] == Outcome::Pending) outcomes_[j] = Outcome::NotStarted;
        work_[j].file.reset();
    }
    held_.clear();
}

void ArchiveExtractor::advance(std::unique_lock<std::mutex>& lock) {
    if (committing_) return;  // the thread committing goes on with this one
    committing_ = true;
    while (!stopped_ && nextToDecide_ < work_.size()) {
        const std::size_t i = nextToDecide_;
        Work& w = work_[i];
        if (w.state == Work::State::None) break;
        if (w.state != Work::State::Prepared) {
            decide(i, w.state == Work::State::Done, std::move(w.message));
            continue;
        }
        std::unique_ptr<PreparedEntryFile> file = std::move(w.file);
        lock.unlock();
        ZipEntry& entry = *entries_[i];
        const bool ok = entry.CommitPlaced(*file);
        std::string message = ok ? std::string() : entry.ErrorMessage();
        file.reset();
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
            names = entry.PlainDestinationNames();
        } catch (const std::exception& e) {
            entry.setErrorDetail(failureDetail("ArchiveExtractor::walk", e));
            names.clear();  // taken on its own, after every entry before it
        }
        const std::vector<std::string> keys = names.empty() ? std::vector<std::string>() : keysOf(names);
        auto ended = [&] { return stopping_ || stopped_ || firstFailure_ < i; };
        std::unique_lock<std::mutex> lock(m_);
        finished_.wait(lock, [&] {
            return ended() || (i < nextToDecide_ + window_ && (keys.empty() ? nextToDecide_ == i : !conflicts(keys)));
        });
        if (ended()) break;
        // What shows on disk waits for every entry before it: a path with
        // "..", "." or empty components (it may reach anything already
        // placed), a folder entry, a folder still to be made on the way.
        bool inTurn = nextToDecide_ == i;
        if (!inTurn) {
            lock.unlock();
            const bool placeable = !keys.empty() && !entry.IsDirectory() && parentsExist(names);
            lock.lock();
            if (!placeable) {
                finished_.wait(lock, [&] { return ended() || nextToDecide_ == i; });
                if (ended()) break;
                inTurn = true;
            }
        }
        lock.unlock();

        bool ok = false;
        std::string message;
        try {
            const std::optional<std::string> dest = entry.MakeDestination(root_, false);
            if (dest && !keys.empty() && !entry.IsDirectory() && entry.CanExtractPlaced()) {
                lock.lock();
                Work& w = work_[i];
                w.keys = keys;
                for (const auto& k : keys) ++held_[k];
                queue_.push_back(i);
                lock.unlock();
                queued_.notify_one();
                continue;
            }
            if (!inTurn && dest) {
                lock.lock();
                finished_.wait(lock, [&] { return ended() || nextToDecide_ == i; });
                if (ended()) break;
                lock.unlock();
            }
            // Folders (made before what they hold) and unusual places are
            // extracted here, in turn.
            ok = entry.Extract(dest);
            if (!ok) message = entry.ErrorMessage();
        } catch (const std::exception& e) {
            entry.setErrorDetail(failureDetail("ArchiveExtractor::walk", e));
            ok = false;
            message = "Internal error (exception)";
        }
        lock.lock();
        Work& w = work_[i];
        w.state = ok ? Work::State::Done : Work::State::Failed;
        w.message = std::move(message);
        if (!ok && stopAtFailure_) firstFailure_ = std::min(firstFailure_, i);
        advance(lock);
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        // Entries never placed: after a failure, or the extractor going.
        for (std::size_t j = i; j < entries_.size(); ++j)
            if (outcomes_[j] == Outcome::Pending && work_[j].state == Work::State::None && work_[j].keys.empty())
                outcomes_[j] = Outcome::NotStarted;
        walkDone_ = true;
    }
    queued_.notify_all();
    finished_.notify_all();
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
        }
        std::unique_ptr<PreparedEntryFile> file;
        std::string message;
        if (!skip) {
            ZipEntry& entry = *entries_[index];
            // The worker's own walker of the root the entry was placed below.
            const auto& ex = archive_.Data()->extraction;
            if (!folders.valid() && ex && ex->folders.valid())
                folders.adoptRoot(platform::UniqueFd(::fcntl(ex->folders.rootFd(), F_DUPFD_CLOEXEC, 0)),
                                  ex->folders.rootPath());
            file = entry.PreparePlaced(folders);
            if (!file) message = entry.ErrorMessage();
        }
        std::unique_lock<std::mutex> lock(m_);
        Work& w = work_[index];
        if (skip || stopped_ || stopping_) {
            // Never to take effect; its temporary file goes with it.
            if (outcomes_[index] == Outcome::Pending) outcomes_[index] = Outcome::NotStarted;
            for (const auto& k : w.keys) {
                auto it = held_.find(k);
                if (it != held_.end() && --it->second == 0) held_.erase(it);
            }
            w.keys.clear();
            lock.unlock();
            file.reset();
            finished_.notify_all();
            continue;
        }
        if (file) {
            w.state = Work::State::Prepared;
            w.file = std::move(file);
        } else {
            w.state = Work::State::Failed;
            w.message = std::move(message);
            if (stopAtFailure_) firstFailure_ = std::min(firstFailure_, index);
        }
        advance(lock);
    }
}

} // namespace zip
