#pragma once
// Extracts every entry of an open archive below a root folder, members on
// several threads, with the outcome of each entry, and of the whole, what
// extracting the entries one after the other gives (MakeDestination, then
// Extract), failures included.
//
// One thread walks the entries in order and places each; file entries go
// to workers, each with its own walker of the root and its own reader of
// the archive file, which decode them into temporary files beside their
// names. Entries then take effect strictly in the archive's order (a
// rename, the companion, the Macintosh information, a folder entry's date
// and mode), so nothing of an entry after a failed one is ever seen when
// asked to stop at a failure: its temporary file is dropped, and the
// folders the walker made for it are taken away again. An entry with an
// unusual path waits until every earlier one has taken effect; so do the
// entries below a folder entry that may take its Macintosh name. An entry
// also waits until
// no entry still under way may end at a name on its way or at its place
// (its own, its companion "._name", the Macintosh name it may take),
// names compared as loosely as any destination compares them, so entries
// that meet on disk never write at once.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {
class RootedFolderOpener;
}

namespace zip {

class ZipArchive;
class ZipEntry;
struct PreparedEntryFile;

class ArchiveExtractor {
public:
    enum class AfterFailure { Stop, GoOn };

    // `threads` workers; 0 takes one per processor. The archive must stay
    // open until the extractor is gone.
    ArchiveExtractor(ZipArchive& archive, std::string root, unsigned threads = 0,
                     AfterFailure afterFailure = AfterFailure::Stop);
    // Stops starting entries and waits for those under way; what has not
    // taken effect yet is dropped.
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Starts the extraction in the background; later calls do nothing.
    void start();
    // Waits for entry `index` (from 1): true when it was extracted (or
    // skipped as the folder itself or the archive), false with its message
    // when it failed or was not started after an earlier failure.
    bool waitFor(std::int32_t index, std::string& message);
    // start(), then every entry: the index of the first failed entry, 0 when
    // none failed.
    std::int32_t Run();
    std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }

private:
    enum class Outcome { Pending, Done, Failed, NotStarted };
    // What was done of an entry that has not taken effect yet. Retry: its
    // decoding ahead ran out of descriptors, so it is done again in its turn.
    struct Work {
        enum class State { None, Prepared, Done, Failed, Retry } state = State::None;
        std::unique_ptr<PreparedEntryFile> file;
        std::string message;
        std::vector<std::string> keys;
        std::vector<std::string> madeFolders;  // below the root, in the order made
    };

    // What the walker made of one entry, found without the lock and then
    // recorded under it.
    struct Placement {
        // Queue: a worker decodes it. Commit: a folder made, to take effect
        // in turn. InTurn: extracted once every entry before it took effect.
        // Decided: its outcome is known.
        enum class Next { Queue, Commit, InTurn, Decided } next = Next::Decided;
        bool ok = false;
        std::string message;
        std::unique_ptr<PreparedEntryFile> folder;
        std::vector<std::string> made;  // folders made on the way, below the root
    };

    void walk();
    // Locked: waits until entry `index` may be placed; false when the
    // extraction ended meanwhile.
    bool awaitRoom(std::unique_lock<std::mutex>& lock, std::size_t index, const std::vector<std::string>& keys);
    // Unlocked: the entry's destination made, and what comes next for it.
    Placement place(ZipEntry& entry, const std::vector<std::string>& names, bool inTurn);
    // Unlocked: the entry extracted as on its own, every entry before it done.
    Placement extractInTurn(ZipEntry& entry);
    // Locked: what `place` found becomes the entry's work; false when the
    // extraction ended meanwhile, and the entry never takes effect.
    bool record(std::unique_lock<std::mutex>& lock, std::size_t index, const std::vector<std::string>& keys,
                Placement& placement);
    // A file entry whose decoding ahead ran out of descriptors, decoded and
    // committed in its turn on a walker of its own.
    bool retryInTurn(ZipEntry& entry, std::string& message);
    // Gives `folders` the root the entries are placed below, unless it has
    // it; false, with the entry's message set, when no descriptor was left.
    bool openRoot(platform::RootedFolderOpener& folders, ZipEntry& entry);
    // Locked: the files decoded ahead of entry `index` are dropped, to be
    // decoded again in their turn, and no more are decoded ahead.
    void giveBackDecodedAhead(std::size_t index);
    void work();
    // Lets every entry whose turn has come take effect; called with `lock`
    // held, which it gives up while an entry is committed (or retried).
    void advance(std::unique_lock<std::mutex>& lock);
    void decide(std::size_t index, bool ok, std::string message);
    bool conflicts(const std::vector<std::string>& keys) const;
    // After a failure decided with Stop, once no thread is working on an
    // entry after it: what those entries made goes, and they are told as
    // not started. Called with the lock held.
    void cleanUpAfterStop();

    ZipArchive& archive_;
    std::string root_;
    unsigned threads_;
    bool stopAtFailure_;
    std::size_t window_;  // entries placed ahead of the first not yet decided
    std::vector<std::shared_ptr<ZipEntry>> entries_;

    mutable std::mutex m_;
    // Workers wait on `queued_` for jobs; the walker and waitFor wait on
    // `finished_` for outcomes, so a finished entry wakes no idle worker.
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> messages_;
    std::vector<Work> work_;
    std::vector<std::size_t> queue_;
    std::size_t queueHead_ = 0;
    // Entries before this one are decided; it is the next to take effect.
    std::size_t nextToDecide_ = 0;
    bool committing_ = false;
    // Keys of the names entries still under way may end at (below the
    // root, "/"-joined).
    std::unordered_map<std::string, int> held_;
    // The first entry that failed so far, decided or not (with Stop).
    std::size_t firstFailure_;
    bool stopped_ = false;  // a failure was decided: nothing later takes effect
    std::size_t stoppedAt_ = 0;
    bool cleanUpPending_ = false;
    unsigned preparing_ = 0;  // workers decoding an entry
    bool placing_ = false;    // the walker placing an entry
    bool walkDone_ = false;
    bool stopping_ = false;
    bool started_ = false;

    std::vector<std::thread> workers_;
    std::thread walker_;
};

}  // namespace zip
