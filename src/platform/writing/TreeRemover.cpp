#include "platform/writing/TreeRemover.h"

#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/VolumeList.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderChain.h"
#include "platform/walking/FolderFrame.h"
#include "platform/walking/FolderReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using Place = FileSystemPlace;

// Removes a folder and everything in it, deepest first, one folder open at
// a time in its own frame rather than on the call stack, so no depth is too
// deep for it.
class Walk {
public:
    Walk(TreeRemover::Report& report, int parentFd, WorkControl* control)
        : report_(report), chain_(parentFd), control_(control) {}

    // Removes the folder `name` of the walk's start folder, already examined
    // (`here`, `st`), at `path`. True when it is gone.
    bool removeFolder(const std::string& name, const std::string& path, const Place& here, const struct stat& st) {
        top_ = here;
        path_ = path;
        bool gone = false;
        if (!descend(name, st, gone)) return gone;
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.more() && WorkControl::stopped(control_)) {
                // Asked to stop: every folder on the way keeps what is left in it.
                report_.stopped = true;
                for (Frame& open : frames_) {
                    open.skipRest();
                    open.all = false;
                }
                continue;
            }
            SystemError lost;
            if (f.more() && chain_.fd(&lost) < 0) {
                // The folder moved away meanwhile: what is left in it stays, said once.
                f.backTo(path_);
                f.all = fail(path_, lost);
                f.skipRest();
                continue;
            }
            if (f.more()) {
                const std::string child = f.takeNext(path_);
                if (!removeChild(child)) frames_.back().all = false;
                continue;
            }
            const bool emptied = f.all;
            const std::string own = std::move(f.name);
            f.backTo(path_);
            frames_.pop_back();
            chain_.leave();
            gone = removeEmptied(own, emptied);
            if (!frames_.empty() && !gone) frames_.back().all = false;
        }
        return gone;
    }

private:
    struct Frame : FolderFrame {
        using FolderFrame::FolderFrame;
        std::string name;
        bool all = true;  // everything in it went so far
    };

    // Removes `child` of the current folder (at path_). True when it is gone.
    bool removeChild(const std::string& child) {
        SystemError lost;
        const int fd = chain_.fd(&lost);
        if (fd < 0) return fail(path_, lost);
        struct stat st;
        Place here;
        if (!Place::of(fd, child.c_str(), 0, here, &st)) return errno == ENOENT || fail(path_, errno);
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(fd, child.c_str(), 0) == 0) return counted();
            return errno == ENOENT || fail(path_, errno);
        }
        if (!here.sameAs(top_)) return fail(path_, EBUSY);  // something mounted here: never entered
        bool gone = false;
        return descend(child, st, gone) || gone;
    }

    // Goes into the folder `name` (at path_) and lists it. False, with
    // `gone` telling why, when it cannot be entered.
    bool descend(const std::string& name, const struct stat& st, bool& gone) {
        // The folder opened must be the one examined, not a swap made in between.
        // One swapped in between is a change made while the walk ran, to be
        // tried again: the user was shown the item deleted, not the folders
        // inside it.
        if (const SystemError err = chain_.enter(name, st.st_dev, st.st_ino)) {
            gone = err == ENOENT;
            if (!gone) fail(path_, err.is(SystemError::Reason::NotShown) ? SystemError(EAGAIN) : err);
            return false;
        }
        Frame f(path_);
        f.name = name;
        if (const SystemError listErr = FolderReader::readNames(chain_.fd(), f.names())) {
            // Nothing of a folder read only in part is deleted.
            fail(path_, listErr);
            f.names().clear();
            f.all = false;
        }
        frames_.push_back(std::move(f));
        return true;
    }

    // Removes the folder `name` of the current folder, emptied as far as it
    // could be, at path_.
    bool removeEmptied(const std::string& name, bool emptied) {
        SystemError lost;
        const int fd = chain_.fd(&lost);
        if (fd < 0) return emptied ? fail(path_, lost) : false;
        if (!emptied && report_.stopped) return false;  // left as it is, with what is still in it
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) return counted();
        if (errno == ENOENT) return true;
        // A folder left non-empty by a child already reported is not reported again.
        if (emptied || (errno != ENOTEMPTY && errno != EEXIST)) fail(path_, errno);
        return false;
    }

    bool counted() {
        ++report_.deleted;
        WorkControl::advance(control_);
        return true;
    }

    bool fail(const std::string& path, SystemError error) {
        report_.notDeleted.push_back({path, error});
        return false;
    }

    TreeRemover::Report& report_;
    FolderChain chain_;
    WorkControl* control_;
    Place top_;
    std::string path_;
    std::vector<Frame> frames_;
};

void removeCompanion(int parentFd, const std::string& name) {
    const std::string companion = "._" + name;
    struct stat st;
    if (::fstatat(parentFd, companion.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(parentFd, companion.c_str(), 0);
}

}  // namespace

TreeRemover::Report TreeRemover::remove(const std::string& path, WorkControl* control) {
    Report report;
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        // "/" or no item at all: the root of everything is never deleted.
        report.notDeleted.push_back({path.empty() ? std::string("/") : path, path == "/" ? EBUSY : EINVAL});
        return report;
    }
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..") {
        report.notDeleted.push_back({path, EINVAL});
        return report;
    }
    UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) {
        // Its folder already gone (deleted with it a moment ago): so is the item.
        if (errno == ENOENT) report.gone = true;
        else
            report.notDeleted.push_back({path, errno});
        return report;
    }
    removeIn(report, parentFd.get(), name, path, nullptr, control);
    return report;
}

TreeRemover::Report TreeRemover::remove(const ShownItem& item, WorkControl* control) {
    Report report;
    if (!item.valid()) {
        if (item.error() == ENOENT) report.gone = true;
        else
            report.notDeleted.push_back({item.path(), item.error()});
        return report;
    }
    if (item.folderFd() < 0) {
        report.notDeleted.push_back({item.path(), EBUSY});
        return report;
    }
    const ItemIdentity shown = item.identity();
    removeIn(report, item.folderFd(), item.name(), item.path(), &shown, control);
    return report;
}

void TreeRemover::removeIn(Report& report, int parentFd, const std::string& name, const std::string& path,
                           const ItemIdentity* shown, WorkControl* control) {
    struct stat st;
    Place here;
    if (!Place::of(parentFd, name.c_str(), 0, here, &st)) {
        if (errno == ENOENT) report.gone = true;
        else
            report.notDeleted.push_back({path, errno});
        return;
    }
    // Another item under the name since it was shown: never touched.
    if (shown && (std::uint64_t(st.st_dev) != shown->dev || std::uint64_t(st.st_ino) != shown->ino)) {
        report.notDeleted.push_back({path, SystemError::Reason::NotShown});
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) {
            report.gone = true;
            ++report.deleted;
            WorkControl::advance(control);
            removeCompanion(parentFd, name);
        } else {
            report.notDeleted.push_back({path, errno});
        }
        return;
    }
    // A volume's root: its own mount, or one of the listed volumes.
    Place parentPlace;
    const bool mountRoot = !Place::of(parentFd, "", AT_EMPTY_PATH, parentPlace) || !here.sameAs(parentPlace) ||
                           VolumeList::mounted()->findByMountPoint(path) != nullptr;
    if (mountRoot) {
        report.notDeleted.push_back({path, EBUSY});
        return;
    }
    if (Walk(report, parentFd, control).removeFolder(name, path, here, st)) {
        report.gone = true;
        removeCompanion(parentFd, name);
    }
}

}  // namespace platform
