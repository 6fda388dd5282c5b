#include "platform/writing/ReplacingFile.h"

#include "platform/system/FdIo.h"
#include "platform/system/NameMoves.h"
#include "platform/writing/FdCopy.h"
#include "platform/writing/FolderSweep.h"
#include "platform/writing/OlderLeftovers.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// An unnamed file gets its name through its /proc link, which works without
// the privilege linkat(AT_EMPTY_PATH) needs; without /proc there is no way
// to name it later, so it is not made at all.
bool procFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the file system may compress what is written to `fd`. Its free
// space is then no bound on what fits (text packs to half or less), and
// btrfs writes room set aside uncompressed: setting room aside there would
// refuse a file that fits and double the disk one takes.
bool mayCompress(int fd) {
    constexpr long kZfsMagic = 0x2FC12FC1, kBcachefsMagic = 0xCA451A4E;
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0 &&
        (fs.f_type == BTRFS_SUPER_MAGIC || fs.f_type == kZfsMagic || fs.f_type == kBcachefsMagic))
        return true;
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why a plain rename of the new file onto the name failed. A file renamed
// onto a name is refused EEXIST only by a file system that will not replace
// by a rename (some network and FUSE ones): the only way left would take
// the old file out of the name first, which a kill could leave empty.
SystemError renameRefusal(int error) {
    if (error == EEXIST) return SystemError::Reason::CannotReplaceSafely;
    return error;
}

// The mark the new file carries while an exchange is under way: the
// temporary name it had (where the file that comes out goes), itself, and
// the file meant.
constexpr const char* kExchangeMark = "exchange";

std::string exchangeMark(const std::string& temporary, int fd, dev_t device, ino_t inode) {
    return std::string(kExchangeMark) + "\n" + temporary + "\n" + OwnTemporaries::selfIdentity(fd) + "\n" +
           OwnTemporaries::identityText(device, inode);
}

}  // namespace

ReplacingFile::ReplacingFile(int folderFd, std::string name, Mode mode, Temporary temporary, SweptFolders* swept,
                             int temporariesFd)
    : folderFd_(folderFd),
      tempFolderFd_(temporariesFd >= 0 ? temporariesFd : folderFd),
      name_(std::move(name)),
      mode_(mode) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    // Step 0: what killed writers of the name left, found without reading
    // the folder; a job's writers read each folder they write into once.
    if (mode_ == Mode::Replace) resolveExchange(folderFd_, name_);
    if (swept) {
        // A job's writers keep their temporaries in folders the job sweeps
        // whole, once: looking under each name's slots again for every one
        // of thousands of small files cost several times the copy itself.
        FolderSweep::sweepOnce(tempFolderFd_, *swept);
    } else {
        OwnTemporaries::removeLeftoversOf(tempFolderFd_, name_);
        if (tempFolderFd_ != folderFd_) OwnTemporaries::removeLeftoversOf(folderFd_, name_);
    }
    // Older versions left their forms only beside a name they replaced.
    if (mode_ == Mode::Replace) OlderLeftovers::resolve(folderFd_, name_);
    if (temporary == Temporary::Unnamed && openUnnamed()) return;
    openNamed();
}

void ReplacingFile::removeLeftovers(int folderFd, const std::string& name) {
    resolveExchange(folderFd, name);
    OwnTemporaries::removeLeftoversOf(folderFd, name);
    OlderLeftovers::resolve(folderFd, name);
}

// A writer killed after its exchange left its mark on the new file at the
// name. The file under the temporary name it names came out of the name:
// the file meant (removed next, as a temporary), or another put at the name
// in the instant before the exchange, which goes back to the name, the new
// file taking its place under the temporary name, as the writer would have
// done. The temporary name is never free while the mark is on: no file but
// the one that came out can be found there.
void ReplacingFile::resolveExchange(int folderFd, const std::string& name) {
    struct stat atName {};
    const UniqueFd current = OwnTemporaries::openRegular(folderFd, name, atName);
    if (!current) return;
    const std::string mark = OwnTemporaries::markOf(current.get());
    const std::string head = std::string(kExchangeMark) + "\n";
    if (mark.compare(0, head.size(), head) != 0) return;
    const std::size_t afterName = mark.find('\n', head.size());
    const std::size_t afterSelf = afterName == std::string::npos ? afterName : mark.find('\n', afterName + 1);
    if (afterSelf == std::string::npos) return;
    const std::string temporary = mark.substr(head.size(), afterName - head.size());
    const std::string self = mark.substr(afterName + 1, afterSelf - afterName - 1);
    const std::string meant = mark.substr(afterSelf + 1);
    if (self.empty() || self != OwnTemporaries::selfIdentity(current.get()) ||
        !OwnTemporaries::abandoned(current.get()))
        return;
    struct stat out {};
    if (temporary.find('/') == std::string::npos && temporary != name &&
        ::fstatat(folderFd, temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
        OwnTemporaries::identityText(out.st_dev, out.st_ino) != meant &&
        ::renameat2(folderFd, temporary.c_str(), folderFd, name.c_str(), RENAME_EXCHANGE) != 0)
        return;
    OwnTemporaries::clearMark(current.get());
}

bool ReplacingFile::openNamed() {
    std::string made;
    fd_ = OwnTemporaries::make(tempFolderFd_, name_, made);
    if (!fd_) {
        error_ = errno;
        return false;
    }
    tempName_ = std::move(made);
    tempIn_ = tempFolderFd_;
    return true;
}

bool ReplacingFile::openUnnamed() {
    if (!procFdAvailable()) return false;
    const int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // not supported here: a named one follows
    fd_.reset(fd);
    // Locked before it can ever have a name.
    OwnTemporaries::hold(fd);
    return true;
}

bool ReplacingFile::nameTemporary() {
    if (!tempName_.empty()) return true;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = OwnTemporaries::nameFor(folderFd_, name_, attempt);
        if (candidate.empty()) break;
        if (::linkat(AT_FDCWD, procPathOf(fd_.get()).c_str(), folderFd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempName_ = candidate;
            tempIn_ = folderFd_;
            return true;
        }
        if (errno == EEXIST) continue;
        if (notSupportedHere(errno)) return nameByCopy();
        break;
    }
    error_ = errno;
    return false;
}

// An unnamed file that can't be linked anywhere (a file system with
// unnamed files but no links) is copied into a named temporary.
bool ReplacingFile::nameByCopy() {
    UniqueFd unnamed = std::move(fd_);
    struct stat st {};
    if (::fstat(unnamed.get(), &st) != 0 || !openNamed()) {
        if (!error_) error_ = errno;
        return false;
    }
    const FdCopied copied = copyBytes(unnamed.get(), 0, fd_.get(), 0, std::uint64_t(st.st_size));
    if (!copied.ok() || ::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
        error_ = copied.ok() ? SystemError(errno) : copied.error;
        return false;
    }
    return true;
}

// The file has its final name: the lock was only for while it could be
// left under a temporary one.
void ReplacingFile::settle() {
    OwnTemporaries::release(fd_.get());
    tempName_.clear();
    committed_ = true;
    fd_.reset();
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) discard();
}

void ReplacingFile::discard() {
    if (!fd_.valid()) return;
    // Only the file written goes, should another have been put at its name.
    struct stat mine {};
    if (!tempName_.empty() && ::fstat(fd_.get(), &mine) == 0)
        OwnTemporaries::removeIfSame(tempIn_, tempName_, mine, name_);
    fd_.reset();
}

bool ReplacingFile::reserve(std::uint64_t size) {
    if (!fd_.valid()) return false;
    if (size == 0) return true;
    if (size > std::uint64_t(INT64_MAX)) {
        error_ = EFBIG;  // no file can be that long
        return false;
    }
    if (mayCompress(fd_.get())) return true;
    // Not posix_fallocate: where the file system has no fallocate, glibc's
    // writes zeros through the whole range, which costs what it would save.
    if (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0) {
        reserved_ = size;
        return true;
    }
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        error_ = errno;
        return false;
    }
    return true;
}

bool ReplacingFile::write(const void* data, std::size_t size) {
    if (!fd_.valid()) return false;
    const FdTransfer t = writeFull(fd_.get(), data, size);
    if (!t.ok()) error_ = t.error;
    return t.ok();
}

bool ReplacingFile::setMode(mode_t mode) {
    if (!fd_.valid()) return false;
    if (::fchmod(fd_.get(), mode) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool ReplacingFile::finishData(bool sync) {
    if (!fd_.valid() || committed_) return false;
    if (reserved_ > 0) {
        // Blocks set aside past the end stay the file's until it is cut;
        // cutting it at its own length gives them back.
        struct stat st;
        if (::fstat(fd_.get(), &st) == 0 && std::uint64_t(st.st_size) < reserved_) ::ftruncate(fd_.get(), st.st_size);
    }
    if (sync && ::fsync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool ReplacingFile::commitOver(dev_t device, ino_t inode, bool sync) {
    // The data reaches the disk before the file has any name: the slow part
    // leaves nothing behind when interrupted.
    if (!finishData(sync) || !nameTemporary()) return false;
    if (!exchangeOver(device, inode)) return false;
    if (sync) syncFolder(folderFd_);  // a path-only descriptor is opened to be synced
    return true;
}

bool ReplacingFile::exchangeOver(dev_t device, ino_t inode) {
    // Looked at first, so that only a file put at the name in the instant
    // before the exchange ever comes out of it.
    struct stat before {};
    if (::fstatat(folderFd_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        return false;
    }
    if (before.st_dev != device || before.st_ino != inode) {
        error_ = SystemError::Reason::NotTheFile;
        return false;
    }
    // The mark tells the next writer, should this one be killed after the
    // exchange, where the file that came out is and which file was meant:
    // another file goes back to the name. Where it can't be set, no exchange.
    if (tempIn_ != folderFd_ || !OwnTemporaries::setMark(fd_.get(), exchangeMark(tempName_, fd_.get(), device, inode)))
        return renameOver(device, inode);
    if (::renameat2(tempIn_, tempName_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        OwnTemporaries::clearMark(fd_.get());
        if (error == EINVAL || error == ENOSYS) return renameOver(device, inode);
        error_ = error;
        return false;
    }
    struct stat out {};
    if (::fstatat(tempIn_, tempName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != device ||
        out.st_ino != inode) {
        // Not the file meant: it takes its name back at once, and the new
        // file, back under its temporary name, goes as when never committed.
        ::renameat2(tempIn_, tempName_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE);
        OwnTemporaries::clearMark(fd_.get());
        struct stat mine {
        }, there{};
        if (::fstat(fd_.get(), &mine) != 0 || ::fstatat(tempIn_, tempName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(mine, there))
            tempName_.clear();  // whatever is there now is not ours to remove
        error_ = SystemError::Reason::NotTheFile;
        return false;
    }
    // The file that came out is the one meant: the mark goes before that file
    // leaves the temporary name, which is then never free while a mark names it.
    OwnTemporaries::clearMark(fd_.get());
    OwnTemporaries::removeIfSame(tempIn_, tempName_, out, name_);  // the file replaced (step 5)
    settle();
    return true;
}

// Without an exchange (exFAT through FUSE, vfat, NFS) the file at the name is
// never taken out of it: it is looked at, and the new file renamed onto it.
bool ReplacingFile::renameOver(dev_t device, ino_t inode) {
    struct stat st {};
    if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        return false;
    }
    if (st.st_dev != device || st.st_ino != inode) {
        error_ = SystemError::Reason::NotTheFile;
        return false;
    }
    if (::renameat(tempIn_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
        error_ = renameRefusal(errno);
        return false;
    }
    settle();
    return true;
}

bool ReplacingFile::commit(bool sync) {
    if (!finishData(sync)) return false;
    if (mode_ == Mode::NoReplace) {
        if (tempName_.empty()) {
            // One step: the link either makes the name or finds it taken.
            if (::linkat(AT_FDCWD, procPathOf(fd_.get()).c_str(), folderFd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                settle();
                if (sync) syncFolder(folderFd_);
                return true;
            }
            if (!notSupportedHere(errno)) {
                error_ = errno;
                return false;
            }
            if (!nameByCopy()) return false;
        }
        if (const int error = moveUnlessTaken(tempIn_, tempName_, folderFd_, name_); error != 0) {
            error_ = error;
            return false;
        }
    } else {
        if (!nameTemporary()) return false;
        if (::renameat(tempIn_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
            error_ = renameRefusal(errno);
            return false;
        }
    }
    settle();
    if (sync) syncFolder(folderFd_);
    return true;
}

void ReplacingFile::syncFolder(int folderFd) {
    // A path-only descriptor can't be synced itself: the folder is opened
    // through it.
    if (::fsync(folderFd) == 0 || errno != EBADF) return;
    UniqueFd dir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

}  // namespace platform
