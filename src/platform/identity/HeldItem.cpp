#include "platform/identity/HeldItem.h"

#include "platform/system/NameMoves.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/identity/MountTable.h"
#include "platform/identity/ShownItem.h"

namespace platform {

namespace {

std::function<void(HeldItem::RenameStep)>& renameProbe() {
    static std::function<void(HeldItem::RenameStep)> probe;
    return probe;
}

UniqueFd duplicated(int fd) { return UniqueFd(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

std::string procPath(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

}  // namespace

HeldItem HeldItem::byPath(const FolderItem& item) {
    HeldItem out;
    out.named_ = item;
    if (item.isNull()) {
        out.error_ = ENOENT;
        return out;
    }
    if (item.path() == "/") {
        out.name_.assign(1, '/');  // not from a literal: GCC 12 warns falsely (-Wrestrict) there
        out.item_.reset(::open("/", O_PATH | O_CLOEXEC));
    } else {
        // A path-only descriptor on the folder: it needs no right to read the
        // folder, and serves as the base of every name looked up in it.
        out.folder_.reset(::open(item.parent().path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!out.folder_) {
            out.error_ = errno;
            return out;
        }
        out.name_ = item.name();
        out.item_.reset(::openat(out.folder_.get(), out.name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    out.identify(out.item_.valid());
    return out;
}

HeldItem::HeldItem(const ShownItem& shown) : named_(shown.path()), name_(shown.name()) {
    if (!shown.valid()) {
        error_ = shown.error() ? shown.error() : SystemError(SystemError::Reason::NotShown);
        return;
    }
    folder_ = duplicated(shown.folderFd());
    item_ = duplicated(shown.descriptor());
    identify(item_.valid() && (shown.folderFd() < 0 || folder_.valid()));
}

void HeldItem::identify(bool opened) {
    struct stat st;
    if (!opened || ::fstat(item_.get(), &st) != 0) {
        error_ = errno;
        item_.reset();
        return;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    error_ = SystemError();
}

HeldItem HeldItem::duplicate() const {
    HeldItem copy;
    copy.named_ = named_;
    copy.name_ = name_;
    copy.error_ = error_;
    if (!item_) return copy;
    copy.folder_ = duplicated(folder_.get());
    copy.item_ = duplicated(item_.get());
    if (!copy.item_ || (folder_ && !copy.folder_)) {
        copy.error_ = errno;
        copy.item_.reset();
        return copy;
    }
    copy.dev_ = dev_;
    copy.ino_ = ino_;
    return copy;
}

bool HeldItem::sameInode(const struct stat& st) const { return st.st_dev == dev_ && st.st_ino == ino_; }

bool HeldItem::status(struct stat& st) const {
    if (!item_) {
        errno = EBADF;
        return false;
    }
    return ::fstat(item_.get(), &st) == 0;
}

SystemError HeldItem::stillNamed() const {
    if (!item_) return error_;
    if (!folder_) return {};  // the root has no name to lose
    struct stat st;
    if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SystemError(SystemError::Reason::NotShown) : SystemError(errno);
    if (sameInode(st)) return {};
    return SystemError::Reason::NotShown;
}

std::string HeldItem::descriptorPath() const { return procPath(item_.get()); }

bool HeldItem::describe(struct statx& sx) const {
    if (!item_) {
        errno = EBADF;
        return false;
    }
    return ::statx(item_.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID,
                   &sx) == 0;
}

bool HeldItem::listedHidden() const {
    if (!item_ || !folder_) return false;
    const std::vector<std::string> names = folderItemDetail::hiddenNames(folder_.get());
    return std::binary_search(names.begin(), names.end(), name_);
}

SystemError HeldItem::stillMounted() const {
    if (!item_) return error_;
    struct statx sx;
    if (!describe(sx)) return errno;
    // A kernel that does not say which mount an item lies on cannot be asked.
    if (!(sx.stx_mask & STATX_MNT_ID)) return {};
    const MountTable table = MountTable::readSystem();
    if (table.empty()) return {};
    if (table.reachable(sx.stx_mnt_id)) return {};
    return ENODEV;
}

bool HeldItem::immutable() const {
    struct statx sx;
    if (!item_ || ::statx(item_.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0)
        return false;
    return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

UniqueFd HeldItem::open(SystemError& err) const {
    if (!item_) {
        err = error_;
        return {};
    }
    struct stat st;
    if (!status(st)) {
        err = errno;
        return {};
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        err = ENOTSUP;
        return {};
    }
    // The descriptor's own entry in /proc leads to the held inode whatever
    // its name is now; the check after opening makes sure of it.
    UniqueFd fd(::open(procPath(item_.get()).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!fd || ::fstat(fd.get(), &opened) != 0) {
        err = errno;
        return {};
    }
    if (!sameInode(opened)) {
        err = SystemError::Reason::NotShown;
        return {};
    }
    return fd;
}

SystemError HeldItem::setImmutable(bool on) {
    SystemError err;
    UniqueFd fd = open(err);
    if (!fd) return err;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return errno;
    const int wanted = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (wanted == flags) return {};
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) == 0 ? 0 : errno;
}

SystemError HeldItem::setOwner(uid_t uid, gid_t gid) {
    if (!item_) return error_;
    return ::fchownat(item_.get(), "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

SystemError HeldItem::setMode(mode_t mode) {
    if (!item_) return error_;
    struct stat st;
    if (!status(st)) return errno;
    // A link has no mode of its own on Linux.
    if (S_ISLNK(st.st_mode)) return ENOTSUP;
    return ::chmod(procPath(item_.get()).c_str(), mode) == 0 ? 0 : errno;
}

void HeldItem::setRenameProbeForTesting(std::function<void(RenameStep)> probe) { renameProbe() = std::move(probe); }

SystemError HeldItem::rename(const std::string& newName) {
    if (!item_) return error_;
    if (!folder_) return EBUSY;  // the root cannot be renamed
    otherMoved_ = false;
    if (newName == name_) return {};
    if (const SystemError e = stillNamed()) return e;
    if (renameProbe()) renameProbe()(RenameStep::BeforeRename);
    // Never over anything, on file systems without a conditional rename too.
    if (const int error = moveUnlessTaken(folder_.get(), name_, folder_.get(), newName); error != 0) return error;
    struct stat st;
    if (::fstatat(folder_.get(), newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(st)) {
        name_ = newName;
        if (auto moved = named_.parent().child(newName)) named_ = *moved;
        return {};
    }
    // Between the check and the rename another item took the held one's
    // name (names swapped under us): that item moved, not ours. It goes back
    // to the name it was taken from, never over anything; only when someone
    // fills that name in the same instant does it stay under the new name.
    if (renameProbe()) renameProbe()(RenameStep::BeforeUndo);
    if (moveUnlessTaken(folder_.get(), newName, folder_.get(), name_) != 0) otherMoved_ = true;
    return SystemError::Reason::NotShown;
}

}  // namespace platform
