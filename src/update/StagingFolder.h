#pragma once
// The hidden folder an unpacking works in, beside the release: made fresh,
// marked as ours through its descriptor (an extended attribute no one else
// sets) and locked (flock) for as long as this object holds it. The lock
// goes with the process, however it ends: a marked folder of ours that no
// one holds locked is one a killed unpacking left, and the next unpacking
// removes it at once. Once the folder may hold the user's own items (those
// the update replaces, while they are moved), its mark is taken off first:
// a run killed then leaves them there, never to be removed by anyone but
// the user.
#include "platform/system/UniqueFd.h"

#include <sys/types.h>

#include <string>

namespace update {

class StagingFolder {
public:
    // The name is this prefix, then mkdtemp's six characters.
    static constexpr const char* kPrefix = ".Vantorel-unpack-";

    StagingFolder() = default;
    // Removes the folder unless it was kept.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Makes the folder in `rootPath`, open at `rootFd` (borrowed, it must
    // outlive this object). False when it cannot be made or locked.
    bool make(int rootFd, const std::string& rootPath);
    bool valid() const { return fd_.valid(); }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }
    // From now on the folder may hold the user's items: it is no longer a
    // leftover anyone may remove. False when the mark cannot be taken off.
    bool unmark();
    // Removes the folder and everything in it, never following a link.
    void remove();
    // Lets go of the folder and leaves it where it is.
    void keep();

    // Removes, in the folder open at `rootFd`, the folders killed unpackings
    // left: named as ours are, owned by us, marked and held by no one.
    static void removeLeftovers(int rootFd);

private:
    int rootFd_ = -1;
    std::string path_;
    std::string name_;
    platform::UniqueFd fd_;  // holds the lock
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace update
