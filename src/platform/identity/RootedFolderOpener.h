#pragma once
// Opens folders below one root folder by descriptor, a component at a time:
// openat(parent, name, O_NOFOLLOW | O_DIRECTORY) for each folder on the way
// and mkdirat for a missing one. A link, or anything but a folder, met below
// the root is refused, so a folder swapped for a link between two checks can
// never redirect a walk or a write.
//
// The root itself is resolved once, where the caller hands its path over (a
// Downloads folder is often reached through a link). The descriptors of the
// current path are kept, so the next path that shares a prefix opens only
// what differs; at most kHeldLevels of them stay open beside the deepest one,
// so a very deep path never runs out of descriptors.
#include "platform/system/UniqueFd.h"

#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

class RootedFolderOpener {
public:
    static constexpr std::size_t kHeldLevels = 32;

    RootedFolderOpener() = default;
    RootedFolderOpener(const RootedFolderOpener&) = delete;
    RootedFolderOpener& operator=(const RootedFolderOpener&) = delete;

    // Opens the root by path, links included. With `create`, a missing root
    // (not its parents) is made. False with errno set on failure.
    bool openRoot(const std::string& rootPath, bool create);
    // Takes an already open folder as the root.
    void adoptRoot(UniqueFd root, std::string rootPath);

    bool valid() const { return root_.valid(); }
    int rootFd() const { return root_.get(); }
    const std::string& rootPath() const { return rootPath_; }

    // The folder at `components` below the root ({} is the root itself).
    // Every component must be a plain name: not "", "." or "..", without "/"
    // or NUL (EINVAL otherwise). With `create`, missing folders are made
    // with `mode` (the umask applies). The descriptor is borrowed and stays
    // valid until the next call; -1 with errno set on failure.
    int open(const std::vector<std::string>& components, bool create, mode_t mode = 0777);
    // Closes every kept descriptor but the root's.
    void forget();
    // While set, the path below the root ("/"-joined) of every folder that
    // open() makes is added to `log`, so a caller can take back what it made.
    void logMadeFolders(std::vector<std::string>* log) { madeLog_ = log; }

    // True for a name open() accepts as one component.
    static bool isPlainName(const std::string& name);
    // A path that reaches `name` inside the open folder `folderFd` through
    // the process's descriptor table: path-based calls given it resolve the
    // folder by its descriptor, never by a path that could have changed.
    static std::string pathThrough(int folderFd, const std::string& name);

private:
    struct Level {
        std::string name;
        UniqueFd fd;  // not held for middle levels past kHeldLevels
    };
    int walk(const std::vector<std::string>& components, bool create, mode_t mode);

    UniqueFd root_;
    std::string rootPath_;
    std::vector<Level> chain_;
    std::vector<std::string>* madeLog_ = nullptr;
};

}  // namespace platform
