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
#include <string>
#include <vector>

#include "platform/search/QueryParser.h"

namespace platform {

class ContentTypes;

struct SearchHit {
    std::string path;
    bool isDirectory = false;
};

struct SearchWalkOptions {
    std::vector<std::string> roots;       // absolute paths; the roots themselves are not tested
    unsigned threads = 0;                 // 0: one a processor, at most 16
    const ContentTypes* types = nullptr;  // the built-in answer when null
    const std::atomic<bool>* cancel = nullptr;
    int maxOpenFolders = 256;
};

class SearchWalk {
public:
    // The hits in path order (case-insensitively, as listings are), each
    // once even when roots overlap.
    static std::vector<SearchHit> run(const ParsedQuery& query, const SearchWalkOptions& options);
};

}  // namespace platform
