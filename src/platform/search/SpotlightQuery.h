#pragma once
// The metadata search: a query text in the metadata service's grammar (see
// QueryParser.h), run over the user's home folder and mounted volumes.
//
// There is no index to ask: Run walks the folders with SearchWalk and tests
// each item, reading only what its criteria need. Run is synchronous and
// may take seconds on a big home folder; a window calls it from a worker
// thread and keeps painting.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/identity/FolderItem.h"
#include "platform/search/SearchWalk.h"
#include "platform/search/TimeKeywords.h"

namespace platform {

class ContentTypes;
class VolumeList;

// The text was refused or the search could not run; what() says why.
class SpotlightException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One result: a place in the run's results, which hold each hit's name and
// folder links rather than its path.
class SpotlightItem {
public:
    SpotlightItem() = default;
    SpotlightItem(std::shared_ptr<const SearchResults> results, size_t index)
        : results_(std::move(results)), index_(index) {}
    // The found item; a null item when the path cannot make one. Linux
    // refuses a path of PATH_MAX bytes or more in every call that takes a
    // path (ENAMETOOLONG), and an item is named by its path, so a hit deeper
    // than that gives no item: an item every question would answer "absent"
    // to is no result to show.
    FolderItem File() const;
    // The whole path, whatever its length; "" for a default item.
    std::string path() const { return results_ ? results_->path(index_) : std::string(); }
    // The last component's bytes.
    std::string_view name() const { return results_ ? results_->name(index_) : std::string_view(); }
    // Whether it was a folder when it was found (the walk knew it for free).
    bool isDirectory() const { return results_ && results_->isDirectory(index_); }
    // What the walk found (see SearchResults::identity).
    ItemIdentity identity() const { return results_ ? results_->identity(index_) : ItemIdentity(); }

private:
    std::shared_ptr<const SearchResults> results_;
    size_t index_ = 0;
};

class SpotlightQuery {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Scope {
        // Where to look; empty: defaultRoots() when the query runs.
        std::vector<std::string> roots;
        // What "$time" is measured from; the system clock when empty.
        Clock clock;
        Weekday firstDayOfWeek = 1;           // Monday
        const ContentTypes* types = nullptr;  // the built-in answer when null
        unsigned threads = 0;
        // Stops the walk before its next entry; Run then returns what was
        // found so far, and stopped() says so.
        const WorkControl* stop = nullptr;
        SearchProgress* progress = nullptr;  // counts for a window to show
    };

    explicit SpotlightQuery(std::string query = {}) : Query(std::move(query)) {}

    // Runs are always synchronous; kept for the callers that set it.
    bool Synchronous = true;
    std::string Query;
    Scope scope;

    // Throws SpotlightException for an empty text, a text the parser
    // refuses, or no place to search.
    void Run();
    int Count() const { return results_ ? static_cast<int>(results_->size()) : 0; }
    // The last run was stopped before it had looked everywhere.
    bool stopped() const { return results_ && results_->stopped(); }
    // Index from 0; a default item past either end.
    SpotlightItem Item(int index) const;

    // The user's home folder first, then every listed volume ("/" among
    // them), without repeats: the mounted volumes now when none are given.
    static std::vector<std::string> defaultRoots(const VolumeList* volumes = nullptr);

private:
    std::shared_ptr<const SearchResults> results_;
};

}  // namespace platform
