#pragma once
// The folders a walk went down through, from the folder holding its start to
// where it is now, with only a few of them held open. Past its budget the
// shallowest are closed; a closed folder is reopened through ".." of the
// folder below it when the walk comes back up, and must then be the very
// folder it was (device and inode), else the walk is told. So a tree of any
// depth is walked with a bounded number of descriptors, and a folder moved
// away meanwhile is never mistaken for another.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

namespace platform {

class FolderChain {
public:
    // `base` is the folder the walk starts in; it stays open and is not owned.
    // Without a budget (0), the walks' own rule sets it (DescriptorBudget).
    explicit FolderChain(int base, int budget = 0);

    // Opens `name` in the current folder, never through a link, and goes
    // into it. With `dev`/`ino` given (not 0) it must be that folder, as it
    // was examined, else NotShown. Returns why it failed, or no error; on
    // failure the chain stays where it was.
    SystemError enter(const std::string& name, dev_t dev = 0, ino_t ino = 0);
    // Goes back up to the folder above; the folder left is closed.
    void leave();

    // The current folder's descriptor, reopened when it had been closed; -1
    // once it is no longer where it was (NotShown in `why`, when given).
    int fd(SystemError* why = nullptr);

    // How many folders down from the base: 0 at the base itself.
    std::size_t depth() const { return levels_.size(); }
    // The current folder's device and inode (the base's are not known: 0).
    dev_t dev() const { return levels_.empty() ? 0 : levels_.back().dev; }
    ino_t ino() const { return levels_.empty() ? 0 : levels_.back().ino; }

private:
    struct Level {
        std::string name;
        dev_t dev = 0;
        ino_t ino = 0;
        UniqueFd fd;
        bool lost = false;  // could not be reopened as itself
    };
    bool reopen(std::size_t i);
    void shed();
    // Closes the shallowest open folder but the current one; false when
    // there is none to close.
    bool shedOne();

    int base_;
    int budget_;
    int open_ = 0;
    std::vector<Level> levels_;
};

}  // namespace platform
