#pragma once
// The search's walk: every root is read on several threads at once, folder
// by folder, and each entry is tested against the query where it is found.
//
// Folders are opened relative to their parent's descriptor without following
// links (openat O_NOFOLLOW | O_DIRECTORY), so a folder swapped for a link
// while the walk runs leads nowhere; a folder on another mount than its
// root (another file system, or a folder of the same one bound there) is not
// entered. Descriptors are shared by a folder's waiting subfolders and
// bounded: past the bound a folder is reopened from its root one component
// at a time, with the same checks. Invisible entries (dot
// names and names listed in the folder's ".hidden") are neither tested nor
// entered unless the query asks about invisibility.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/identity/ItemIdentity.h"
#include "platform/search/QueryParser.h"
#include "platform/system/WorkControl.h"

namespace platform {

class ContentTypes;

// Counts a walk keeps while it runs, for a window to show; read from any
// thread. They run a little behind the walk (each thread adds its counts
// every few dozen entries) and are exact when it returns.
struct SearchProgress {
    std::atomic<std::uint64_t> examined{0};  // entries tested
    std::atomic<std::uint64_t> found{0};     // entries that answered
};

struct SearchWalkOptions {
    std::vector<std::string> roots;       // absolute paths; the roots themselves are not tested
    unsigned threads = 0;                 // 0: one a processor, at most 16
    const ContentTypes* types = nullptr;  // the built-in answer when null
    // A stop asked of it from any thread: every walking thread stops before
    // its next entry and what was found until then is kept.
    const WorkControl* stop = nullptr;
    SearchProgress* progress = nullptr;
    // Folders kept open for their waiting subfolders, at most; fewer where
    // the process's descriptor limit asks for it (DescriptorBudget). 0: none,
    // every folder is reopened from its root.
    int maxOpenFolders = 256;
};

// What a walk found. Each hit keeps its own name and the folder it was found
// in; each folder keeps its name and its parent. A hit deep in a tree costs
// its name, not its path: a path is put together only when it is asked for.
class SearchResults {
public:
    size_t size() const { return hits_.size(); }
    // The whole path; "" past the end. It begins with the root's path as the
    // kernel named the folder the walk opened (the links to it followed), so
    // no link stands on it where the walk went through none.
    std::string path(size_t i) const;
    // The last component as found (bytes, not necessarily UTF-8).
    std::string_view name(size_t i) const;
    bool isDirectory(size_t i) const { return i < hits_.size() && hits_[i].directory; }
    // The item the walk found under the name, examined through the folder it
    // had open and never through a link: what a row made of the hit shows.
    ItemIdentity identity(size_t i) const { return i < hits_.size() ? hits_[i].identity : ItemIdentity(); }
    // The walk was stopped before it had seen everything.
    bool stopped() const { return stopped_; }

    // The folder a hit was found in, and a folder's parent: the links that
    // stand for the path. A root has no parent (kNoFolder).
    static constexpr std::uint32_t kNoFolder = 0xFFFFFFFFu;
    std::uint32_t folderOf(size_t i) const { return hits_[i].folder; }
    std::uint32_t parentOf(std::uint32_t folder) const { return folders_[folder].parent; }
    size_t folderCount() const { return folders_.size(); }

    // The records, filled by the walk.
    struct Name {
        std::uint64_t at = 0;
        std::uint32_t length = 0;
    };
    struct Folder {
        std::uint32_t parent = kNoFolder;
        Name name;  // a root's is its whole path
    };
    struct Hit {
        std::uint32_t folder = 0;
        bool directory = false;
        Name name;
        ItemIdentity identity;
    };

private:
    friend class WalkAssembly;
    std::string_view text(Name n) const { return std::string_view(names_).substr(n.at, n.length); }

    std::vector<Folder> folders_;
    std::vector<Hit> hits_;
    std::string names_;
    bool stopped_ = false;
};

class SearchWalk {
public:
    // The hits root by root, in the order the roots are given; within a
    // root, as its tree lists: a folder's items ordered by name
    // (case-insensitively, as listings are), each found folder followed by
    // what was found inside it. Each item once, even when roots overlap.
    static SearchResults run(const ParsedQuery& query, const SearchWalkOptions& options);
};

}  // namespace platform
