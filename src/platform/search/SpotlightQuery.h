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
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/search/TimeKeywords.h"
#include "platform/system/FolderItem.h"

namespace platform {

class ContentTypes;

// The text was refused or the search could not run; what() says why.
class SpotlightException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SpotlightItem {
public:
    SpotlightItem() = default;
    SpotlightItem(std::string path, bool isDirectory) : path_(std::move(path)), directory_(isDirectory) {}
    // The found item; a null item when the path cannot make one.
    FolderItem File() const { return FolderItem(path_); }
    const std::string& path() const { return path_; }
    // Whether it was a folder when it was found (the walk knew it for free).
    bool isDirectory() const { return directory_; }

private:
    std::string path_;
    bool directory_ = false;
};

class SpotlightQuery {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Scope {
        // Where to look; empty: defaultRoots() when the query runs.
        std::vector<std::string> roots;
        // What "$time" is measured from; the system clock when empty.
        Clock clock;
        Weekday firstDayOfWeek = 1;  // Monday
        const ContentTypes* types = nullptr;  // the built-in answer when null
        unsigned threads = 0;
        const std::atomic<bool>* cancel = nullptr;
    };

    explicit SpotlightQuery(std::string query = {}) : Query(std::move(query)) {}

    // Runs are always synchronous; kept for the callers that set it.
    bool Synchronous = true;
    std::string Query;
    Scope scope;

    // Throws SpotlightException for an empty text, a text the parser
    // refuses, or no place to search.
    void Run();
    int Count() const { return static_cast<int>(results_.size()); }
    // Index from 0; a default item past either end.
    SpotlightItem Item(int index) const;

    // The user's home folder and the volumes mounted for the user (every
    // listed volume but "/"), without repeats.
    static std::vector<std::string> defaultRoots();

private:
    std::vector<SpotlightItem> results_;
};

}  // namespace platform
