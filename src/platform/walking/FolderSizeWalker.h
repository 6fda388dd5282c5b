#pragma once
// The one walk that sums a folder's size, for the information panel and the
// scripted folder-size query alike.
//
// It never follows a symbolic link (a link counts as its own length), stays
// on the start folder's mount (nothing mounted below is entered), counts a file with several hard
// links once, and holds a bounded number of descriptors however deep the
// tree goes: past its budget it closes the folders it is not reading and
// reopens them by name, checking that each is still the folder it was. When
// anything below could not be read it says so rather than answering a
// smaller number. It can be cancelled from another thread.
#include <cstdint>
#include <string>

#include "platform/system/SaturatingMath.h"
#include "platform/system/SystemError.h"
#include "platform/system/WorkControl.h"

namespace platform {

class FolderSizeWalker {
public:
    struct Options {
        // Threads that walk; 0 picks up to 8 by the machine's cores.
        int threads = 0;
        // Descriptors the walk may hold at once, over all its threads and the
        // start folder included; fewer where the process's descriptor limit
        // asks for it (DescriptorBudget). At least two a thread are always
        // allowed.
        int maxOpenDescriptors = 128;
    };

    enum class Outcome {
        Complete,    // every item below was counted
        Incomplete,  // some item could not be read: the sums are too small
        Cancelled,   // stopped on request: the sums are partial
        Unreadable,  // the start item is missing or its folder cannot be read
    };

    struct Result {
        Outcome outcome = Outcome::Unreadable;
        // Regular files, links (their own length) and other non-folders; a
        // hard-linked file once.
        std::int64_t fileBytes = 0;
        // The folders' own sizes, the start folder's included; with fileBytes
        // this is what `du -sb --one-file-system` reports.
        std::int64_t folderBytes = 0;
        std::uint64_t files = 0;
        std::uint64_t folders = 0;
        SystemError firstError;  // the first failure, none when none

        std::int64_t total() const { return saturatingAdd(fileBytes, folderBytes); }
        bool complete() const { return outcome == Outcome::Complete; }
    };

    // Sums the tree at `path` (an absolute path; its own components may be
    // links, as the user chose it). A path naming a file or a link answers
    // its own length. A stop asked of `stop`, when given, is polled often.
    static Result walk(const std::string& path, const Options& options, const WorkControl* stop = nullptr);
    static Result walk(const std::string& path) { return walk(path, Options{}); }
    // Sums the tree of the folder held open by `heldFd` (an O_PATH
    // descriptor serves), whatever its name is now; a file held answers its
    // own length.
    static Result walkHeld(int heldFd, const Options& options, const WorkControl* stop = nullptr);

private:
    // Walks from `fd`, an open folder, which it takes over.
    static Result walkOpen(int fd, const Options& options, const WorkControl* stop);
};

}  // namespace platform
