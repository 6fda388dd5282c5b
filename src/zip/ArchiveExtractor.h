#pragma once
// Extracts every entry of an open archive below a root folder, members on
// several threads, with the outcome of each entry what extracting the
// entries one after the other gives (MakeDestination, then Extract).
//
// One thread walks the entries in order: it places each (making the folders
// on the way) and extracts folder entries and any entry with an unusual
// path itself; file entries go to workers, each with its own walker of the
// root and its own reader of the archive file. An entry waits until no
// entry still being written has a name on its way or at its place (its
// own, or its companion "._name"), so entries that meet on disk keep the
// order of the archive. Outcomes are given in entry order; when asked to
// stop at a failure, no entry after a failed one is started, and the first
// failure is always the same one.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zip {

class ZipArchive;
class ZipEntry;

class ArchiveExtractor {
public:
    enum class AfterFailure { Stop, GoOn };

    // `threads` workers; 0 takes one per processor. The archive must stay
    // open until the extractor is gone.
    ArchiveExtractor(ZipArchive& archive, std::string root, unsigned threads = 0,
                     AfterFailure afterFailure = AfterFailure::Stop);
    // Stops starting entries and waits for those under way.
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Starts the extraction in the background; later calls do nothing.
    void Start();
    // Waits for entry `index` (from 1): true when it was extracted (or
    // skipped as the folder itself or the archive), false with its message
    // when it failed or was not started after an earlier failure.
    bool WaitFor(std::int32_t index, std::string& message);
    // Start, then every entry: the index of the first failed entry, 0 when
    // none failed.
    std::int32_t Run();
    std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }

private:
    enum class Outcome { Pending, Done, Failed, NotStarted };
    struct Job {
        std::size_t index;  // from 0
        std::vector<std::string> keys;
    };

    void walk();
    void work();
    void finish(std::size_t index, bool ok, const std::string& message);
    bool conflicts(const std::vector<std::string>& names) const;
    void hold(const std::vector<std::string>& keys);
    void release(const std::vector<std::string>& keys);

    ZipArchive& archive_;
    std::string root_;
    unsigned threads_;
    bool stopAtFailure_;
    std::vector<std::shared_ptr<ZipEntry>> entries_;

    mutable std::mutex m_;
    // Workers wait on `queued_` for jobs; the walker and WaitFor wait on
    // `finished_` for outcomes, so a finished entry wakes no idle worker.
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> messages_;
    std::vector<Job> queue_;
    std::size_t queueHead_ = 0;
    std::size_t underWay_ = 0;  // jobs queued or being extracted
    // Names (below the root, "/"-joined) being written by entries under way.
    std::unordered_map<std::string, int> held_;
    std::size_t firstFailure_;
    bool walkDone_ = false;
    bool stopping_ = false;
    bool started_ = false;

    std::vector<std::thread> workers_;
    std::thread walker_;
};

} // namespace zip
