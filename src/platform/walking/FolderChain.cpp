#include "platform/walking/FolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/walking/DescriptorBudget.h"

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A chain walks one branch at a time: a few open folders are plenty, as long
// as the way back up is cheap.
constexpr int kMostFolders = 32;

}  // namespace

FolderChain::FolderChain(int base, int budget)
    : base_(base),
      budget_(budget <= 0  ? DescriptorBudget::forWalk(kMostFolders)
              : budget < 2 ? 2
                           : budget) {}

bool FolderChain::shedOne() {
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
        if (levels_[i].fd) {
            levels_[i].fd.reset();
            --open_;
            return true;
        }
    }
    return false;
}

SystemError FolderChain::enter(const std::string& name, dev_t dev, ino_t ino) {
    SystemError lost;
    const int at = fd(&lost);
    if (at < 0) return lost;
    UniqueFd opened(::openat(at, name.c_str(), kFolderFlags));
    // Others in the process hold descriptors too: short of them, the chain
    // gives back its own before it gives up.
    while (!opened && DescriptorBudget::exhausted(errno) && shedOne())
        opened.reset(::openat(at, name.c_str(), kFolderFlags));
    if (!opened) return errno;
    struct stat st;
    if (::fstat(opened.get(), &st) != 0) return errno;
    if ((dev != 0 || ino != 0) && (st.st_dev != dev || st.st_ino != ino)) return SystemError::Reason::NotShown;
    levels_.push_back(Level{name, st.st_dev, st.st_ino, std::move(opened), false});
    ++open_;
    shed();
    return {};
}

void FolderChain::leave() {
    if (levels_.empty()) return;
    // The folder above is reopened from this one while it is still open:
    // one step, however deep the walk is.
    if (levels_.size() >= 2 && !levels_[levels_.size() - 2].fd) reopen(levels_.size() - 2);
    if (levels_.back().fd) --open_;
    levels_.pop_back();
}

int FolderChain::fd(SystemError* why) {
    if (levels_.empty()) return base_;
    Level& top = levels_.back();
    if (top.fd) return top.fd.get();
    if (top.lost || !reopen(levels_.size() - 1)) {
        if (why) *why = SystemError::Reason::NotShown;
        return -1;
    }
    return top.fd.get();
}

bool FolderChain::reopen(std::size_t i) {
    Level& level = levels_[i];
    if (level.lost) return false;
    UniqueFd again;
    if (i + 1 < levels_.size() && levels_[i + 1].fd) {
        again.reset(::openat(levels_[i + 1].fd.get(), "..", kFolderFlags));
    } else {
        // Down by name from the nearest folder still open above.
        std::size_t j = i;
        while (j > 0 && !levels_[j - 1].fd) --j;
        UniqueFd walk;
        int at = j == 0 ? base_ : levels_[j - 1].fd.get();
        for (std::size_t k = j; k <= i; ++k) {
            UniqueFd next(::openat(at, levels_[k].name.c_str(), kFolderFlags));
            struct stat st;
            if (!next || ::fstat(next.get(), &st) != 0 || st.st_dev != levels_[k].dev || st.st_ino != levels_[k].ino)
                break;
            walk = std::move(next);
            at = walk.get();
            if (k == i) again = std::move(walk);
        }
    }
    struct stat st;
    if (!again || ::fstat(again.get(), &st) != 0 || st.st_dev != level.dev || st.st_ino != level.ino) {
        level.lost = true;
        return false;
    }
    // Not shed here: on the way up the folder below closes right after.
    level.fd = std::move(again);
    ++open_;
    return true;
}

void FolderChain::shed() {
    // The deepest folders are the next to be needed: the shallowest go first.
    for (std::size_t i = 0; open_ > budget_ && i + 1 < levels_.size(); ++i) {
        if (levels_[i].fd) {
            levels_[i].fd.reset();
            --open_;
        }
    }
}

}  // namespace platform
