#include "zip/ArchiveExtractor.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "platform/system/RootedFolderOpener.h"
#include "platform/system/UniqueFd.h"
#include "zip/ExtractionFolders.h"
#include "zip/FailureDetail.h"
#include "zip/ZipArchive.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"

namespace zip {

namespace {

std::string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) key += '/';
        key += names[i];
    }
    return key;
}

// The name of the companion that carries an item's resource fork.
std::string companionKey(const std::vector<std::string>& names) {
    std::string key = joined(names, names.size() - 1);
    if (!key.empty()) key += '/';
    return key + "._" + names.back();
}

}  // namespace

ArchiveExtractor::ArchiveExtractor(ZipArchive& archive, std::string root, unsigned threads,
                                   AfterFailure afterFailure)
    : archive_(archive),
      root_(std::move(root)),
      threads_(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      stopAtFailure_(afterFailure == AfterFailure::Stop) {
    const std::int32_t count = archive_.EntryCount();
    for (std::int32_t i = 1; i <= count; ++i) entries_.push_back(archive_.Entry(i));
    outcomes_.assign(entries_.size(), Outcome::Pending);
    messages_.resize(entries_.size());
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

bool ArchiveExtractor::conflicts(const std::vector<std::string>& names) const {
    if (held_.empty()) return false;
    std::string key;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) key += '/';
        key += names[i];
        if (held_.count(key)) return true;
    }
    return held_.count(companionKey(names)) > 0;
}

void ArchiveExtractor::hold(const std::vector<std::string>& keys) {
    for (const auto& k : keys) ++held_[k];
}

void ArchiveExtractor::release(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
        auto it = held_.find(k);
        if (it != held_.end() && --it->second == 0) held_.erase(it);
    }
}

void ArchiveExtractor::finish(std::size_t index, bool ok, const std::string& message) {
    std::lock_guard<std::mutex> lock(m_);
    outcomes_[index] = ok ? Outcome::Done : Outcome::Failed;
    if (!ok) {
        messages_[index] = message;
        if (stopAtFailure_) firstFailure_ = std::min(firstFailure_, index);
    }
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
            names.clear();  // taken on its own, after every entry under way
        }
        {
            std::unique_lock<std::mutex> lock(m_);
            // A path with "..", "." or empty components may reach anything
            // already placed: it waits for every entry under way.
            finished_.wait(lock, [&] {
                return stopping_ || firstFailure_ < i || (names.empty() ? underWay_ == 0 : !conflicts(names));
            });
            if (stopping_ || firstFailure_ < i) break;
        }
        bool ok = false;
        std::string message;
        try {
            const std::optional<std::string> dest = entry.MakeDestination(root_, false);
            if (dest && !names.empty() && !entry.IsDirectory() && entry.CanExtractPlaced()) {
                Job job{i, {joined(names, names.size()), companionKey(names)}};
                {
                    std::lock_guard<std::mutex> lock(m_);
                    hold(job.keys);
                    queue_.push_back(std::move(job));
                    ++underWay_;
                }
                queued_.notify_one();
                continue;
            }
            // Folders (made before what they hold) and unusual places are
            // extracted here, in order.
            ok = entry.Extract(dest);
            if (!ok) message = entry.ErrorMessage();
        } catch (const std::exception& e) {
            entry.setErrorDetail(failureDetail("ArchiveExtractor::walk", e));
            ok = false;
            message = "Internal error (exception)";
        }
        finish(i, ok, message);
        finished_.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        for (; i < entries_.size(); ++i)
            if (outcomes_[i] == Outcome::Pending) outcomes_[i] = Outcome::NotStarted;
        walkDone_ = true;
    }
    queued_.notify_all();
    finished_.notify_all();
}

void ArchiveExtractor::work() {
    platform::RootedFolderOpener folders;
    for (;;) {
        Job job;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(m_);
            queued_.wait(lock, [&] { return queueHead_ < queue_.size() || walkDone_ || stopping_; });
            if (queueHead_ == queue_.size()) return;
            job = std::move(queue_[queueHead_++]);
            skip = stopping_ || firstFailure_ < job.index;
        }
        bool ok = false;
        std::string message;
        if (!skip) {
            ZipEntry& entry = *entries_[job.index];
            // The worker's own walker of the root the entry was placed below.
            const auto& ex = archive_.Data()->extraction;
            if (!folders.valid() && ex && ex->folders.valid())
                folders.adoptRoot(platform::UniqueFd(::fcntl(ex->folders.rootFd(), F_DUPFD_CLOEXEC, 0)),
                                  ex->folders.rootPath());
            ok = entry.ExtractPlaced(folders);
            if (!ok) message = entry.ErrorMessage();
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            if (skip) {
                outcomes_[job.index] = Outcome::NotStarted;
            } else {
                outcomes_[job.index] = ok ? Outcome::Done : Outcome::Failed;
                if (!ok) {
                    messages_[job.index] = std::move(message);
                    if (stopAtFailure_) firstFailure_ = std::min(firstFailure_, job.index);
                }
            }
            release(job.keys);
            --underWay_;
        }
        finished_.notify_all();
    }
}

} // namespace zip
