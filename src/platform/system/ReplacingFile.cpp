#include "platform/system/ReplacingFile.h"

#include "platform/system/FdCopy.h"
#include "platform/system/FdIo.h"
#include "platform/system/NameMoves.h"
#include "platform/system/OwnTemporaries.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace platform {

namespace {

// The first names a writer tries are the same for every writer of a name,
// so the next one finds what a killed one left without reading the folder.
constexpr unsigned kSteadyNames = 4;
// As many steady names after those, where a file about to be removed is
// moved out of everyone's way (removeIfStill): a removal killed there is
// found again the same way.
constexpr unsigned kSteadyAsideNames = 4;

std::string temporaryNameFor(const std::string& name, unsigned attempt, bool steady) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[40];
    if (steady) std::snprintf(suffix, sizeof suffix, ".%u.tmp", attempt);
    else
        std::snprintf(suffix, sizeof suffix, ".%016llx%u.tmp", static_cast<unsigned long long>(rng()), attempt);
    return OwnTemporaries::hiddenName(name, suffix);
}

// Whether `entry` has the form of a temporary name of `name`, steady or random.
bool looksLikeTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = OwnTemporaries::hiddenName(name, ".");
    constexpr std::size_t kSuffix = 4;  // ".tmp"
    if (entry.size() <= prefix.size() + kSuffix || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - kSuffix, kSuffix, ".tmp") != 0)
        return false;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - kSuffix);
    return middle.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A mark: the hidden name the file was made to have, the file's own
// identity, and (for commitOver) the identity of the file it takes out of
// the name. Its own identity tells the file from a copy of it that kept
// the mark (cp --preserve=xattr, cp -a, rsync -X): a copy is another inode,
// born at another time.
struct Mark {
    std::string name, self, aside;
};

// The mark this process may take for one of its own (OwnTemporaries::markOf).
Mark markOf(int fd) {
    const std::string text = OwnTemporaries::markOf(fd);
    Mark mark;
    if (text.empty()) return mark;
    const std::size_t first = text.find('\n');
    mark.name = text.substr(0, first);
    if (first == std::string::npos) return mark;
    const std::size_t second = text.find('\n', first + 1);
    mark.self = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) mark.aside = text.substr(second + 1);
    return mark;
}

std::string identityText(dev_t device, ino_t inode) {
    return std::to_string(static_cast<unsigned long long>(device)) + ":" +
           std::to_string(static_cast<unsigned long long>(inode));
}

// The device and inode of the file open at `fd`, and its birth time where
// the file system keeps one: an inode number freed may be given again to a
// copy, its birth time is not. Empty when it can't be had.
std::string selfIdentity(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_INO)) return {};
    std::string text = identityText(makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME)
        text += ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    return text;
}

// Renames `from` to `to` unless `to` exists. A file system that can't
// rename on that condition (some network and FUSE ones) gets a plain rename
// onto a `to` found free just before: it is a fresh random name, which only
// a program bent on it could take in between.
bool renameUnlessTaken(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    struct stat st {};
    if (::fstatat(folderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

// Removes the name if it holds the file `st` describes. Another program may
// put its own file at the name at any moment, even between a last look and
// an unlink by the name: the file is first moved out of everyone's way to a
// free name of `base`'s temporaries, and only the file found there is
// removed, when it is the one meant. Another file moved by mistake goes
// straight back (where the name was taken meanwhile, it stays under the
// name it was moved to, removed by no one). The first names tried are
// steady ones, where removeLeftovers looks; they are taken only by a rename
// that fails when they are taken, as other writers may want them at the same
// moment: a file system without one gets fresh random names.
bool removeIfStill(int folderFd, const std::string& base, const std::string& name, const struct stat& st) {
    std::string aside;
    bool steady = true;
    for (unsigned attempt = 0;; ++attempt) {
        steady = steady && attempt < kSteadyAsideNames;
        if (steady) {
            aside = temporaryNameFor(base, kSteadyNames + attempt, true);
            if (::renameat2(folderFd, name.c_str(), folderFd, aside.c_str(), RENAME_NOREPLACE) == 0) break;
            if (errno == EINVAL) {
                // No conditional rename: a move out of the way would be
                // looked at just before as well, so the file is looked at
                // and removed where it is, and a kill leaves no other name.
                struct stat there {};
                return ::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                       there.st_dev == st.st_dev && there.st_ino == st.st_ino &&
                       ::unlinkat(folderFd, name.c_str(), 0) == 0;
            }
        } else {
            aside = temporaryNameFor(base, attempt, false);
            if (renameUnlessTaken(folderFd, name, aside)) break;
        }
        if (errno != EEXIST || attempt >= 100) return false;
    }
    struct stat moved {};
    if (::fstatat(folderFd, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && moved.st_dev == st.st_dev &&
        moved.st_ino == st.st_ino)
        return ::unlinkat(folderFd, aside.c_str(), 0) == 0;
    renameUnlessTaken(folderFd, aside, name);
    return false;
}

// Removes the file at `tempName` (a temporary name of `base`) when it is a
// temporary whose writer is gone: it is the very file its mark names, at the
// very name it names, and no one holds it.
bool removeIfAbandoned(int folderFd, const std::string& base, const std::string& tempName) {
    struct stat st {};
    const UniqueFd fd = OwnTemporaries::openRegular(folderFd, tempName, st);
    if (!fd || st.st_nlink != 1) return false;
    const Mark mark = markOf(fd.get());
    if (mark.name != tempName || mark.self.empty() || mark.self != selfIdentity(fd.get()) ||
        !OwnTemporaries::abandoned(fd.get()))
        return false;
    removeIfStill(folderFd, base, tempName, st);
    return true;
}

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

}  // namespace

ReplacingFile::ReplacingFile(int folderFd, std::string name, Mode mode, Temporary temporary)
    : folderFd_(folderFd), name_(std::move(name)), mode_(mode) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    removeAbandonedTemporaries();
    if (temporary == Temporary::Unnamed && openUnnamed()) return;
    openNamed();
}

void ReplacingFile::removeAbandonedTemporaries() {
    LeftoverRecord::undoAbandoned(folderFd_, name_);
    for (unsigned attempt = 0; attempt < kSteadyNames; ++attempt)
        removeIfAbandoned(folderFd_, name_, temporaryNameFor(name_, attempt, true));
}

bool ReplacingFile::openNamed() {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameFor(name_, attempt, attempt < kSteadyNames);
        int fd = ::openat(folderFd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            // Marked at once: only the instant between the two calls can
            // leave an empty file that is not known for ours.
            OwnTemporaries::hold(fd);
            const std::string mark = candidate + "\n" + selfIdentity(fd);
            if (!OwnTemporaries::setMark(fd, mark) && notSupportedHere(errno) && record_.open(folderFd_, name_))
                record_.note({candidate, "", false});
            marked_ = true;
            tempName_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    return false;
}

bool ReplacingFile::openUnnamed() {
    if (!procFdAvailable()) return false;
    const int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // not supported here: a named one follows
    // Neither marked nor locked while it has no name: nothing can find it,
    // and a file that goes straight to its final name never needs either.
    fd_.reset(fd);
    return true;
}

// An unnamed temporary is linked under a temporary name of its own (or, for
// NoReplace, straight under the final name, which fails if that exists).
bool ReplacingFile::giveName(const std::string& aside) {
    if (!tempName_.empty()) return true;
    const std::string source = procPathOf(fd_.get());
    const std::string self = selfIdentity(fd_.get());
    OwnTemporaries::hold(fd_.get());
    marked_ = true;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const bool steady = attempt < kSteadyNames;
        std::string candidate = temporaryNameFor(name_, attempt, steady);
        OwnTemporaries::setMark(fd_.get(), candidate + "\n" + self + aside);
        if (::linkat(AT_FDCWD, source.c_str(), folderFd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempName_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) break;
    }
    if (notSupportedHere(errno)) return nameByCopy();
    error_ = errno;
    return false;
}

// An unnamed file that can't be linked anywhere (a file system with
// unnamed files but no links) is copied into a named temporary.
bool ReplacingFile::nameByCopy() {
    UniqueFd unnamed = std::move(fd_);
    OwnTemporaries::clearMark(unnamed.get());
    OwnTemporaries::release(unnamed.get());
    marked_ = false;
    struct stat st {};
    if (::fstat(unnamed.get(), &st) != 0 || !openNamed()) {
        if (!error_) error_ = errno;
        return false;
    }
    const FdTransfer copied = copyBytes(unnamed.get(), 0, fd_.get(), 0, std::uint64_t(st.st_size));
    if (!copied.ok() || ::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
        error_ = copied.ok() ? errno : copied.error;
        return false;
    }
    return true;
}

// The file has its final name: the mark and the lock were only for while it
// could be left under a hidden one.
void ReplacingFile::settle() {
    if (marked_) {
        OwnTemporaries::clearMark(fd_.get());
        OwnTemporaries::release(fd_.get());
    }
    record_.remove();
    committed_ = true;
    fd_.reset();
}

void ReplacingFile::removeLeftovers(int folderFd, const std::string& name) {
    // What a writer that kept a record in place of a mark left.
    LeftoverRecord::undoAbandoned(folderFd, name);
    // Temporaries a writer killed before its rename or exchange left.
    for (unsigned attempt = 0; attempt < kSteadyNames; ++attempt)
        removeIfAbandoned(folderFd, name, temporaryNameFor(name, attempt, true));
    // What a commitOver killed after its exchange left: the file at the name
    // is its new file, whose mark still says where the one taken out went
    // and which file that was.
    struct stat atName {};
    const UniqueFd current = OwnTemporaries::openRegular(folderFd, name, atName);
    if (!current) return;
    const Mark mark = markOf(current.get());
    if (mark.self.empty() || mark.self != selfIdentity(current.get()) || !looksLikeTemporaryOf(mark.name, name) ||
        !OwnTemporaries::abandoned(current.get()))
        return;
    // A writer killed between its rename and taking its mark off: the mark
    // goes, so the file, now the user's, is never taken for a temporary
    // should it come back under the hidden name it names.
    if (mark.aside.empty()) {
        OwnTemporaries::clearMark(current.get());
        return;
    }
    // Killed as it put back a file another program had moved onto the name
    // just before the exchange: that file, under the hidden name, takes the
    // name back, and the new file goes, as when never committed.
    struct stat caught {};
    if (atName.st_uid == ::geteuid() && ::fstatat(folderFd, mark.name.c_str(), &caught, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(caught.st_mode) && identityText(caught.st_dev, caught.st_ino) != mark.aside) {
        if (::renameat2(folderFd, mark.name.c_str(), folderFd, name.c_str(), RENAME_EXCHANGE) == 0) {
            OwnTemporaries::clearMark(current.get());
            removeIfStill(folderFd, name, mark.name, atName);
        }
        return;
    }
    // The file taken out is known by its identity, under the name the new
    // file had before the exchange, or under one where a removal killed
    // after moving it out of the way (removeIfStill) left it.
    std::vector<std::string> places{mark.name};
    for (unsigned attempt = 0; attempt < kSteadyAsideNames; ++attempt)
        places.push_back(temporaryNameFor(name, kSteadyNames + attempt, true));
    bool asideKept = false;
    for (const std::string& place : places) {
        struct stat st {};
        if (::fstatat(folderFd, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            identityText(st.st_dev, st.st_ino) == mark.aside && !removeIfStill(folderFd, name, place, st))
            asideKept = true;
    }
    // The mark at the name served only to find the file taken out: gone,
    // that file's identity may be a new file's some day.
    if (!asideKept) OwnTemporaries::clearMark(current.get());
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) discard();
}

void ReplacingFile::discard() {
    if (!fd_.valid()) return;
    // Only the file written goes, should another have been put at its name.
    struct stat mine {};
    if (!tempName_.empty() && ::fstat(fd_.get(), &mine) == 0) removeIfStill(folderFd_, name_, tempName_, mine);
    fd_.reset();
    // A file taken out of the name that could not go back stays recorded,
    // to be put back once the name is free.
    if (record_.entries().aside.empty()) record_.remove();
    else
        record_.note({"", record_.entries().aside, false});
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
    // The name it is linked under is a steady one, so that a writer killed
    // on the way is found again without reading the folder. The file that
    // comes out of the name there may be a user's: it is removed later only
    // as the very file the new one's mark names, or as a temporary whose
    // mark names itself at that name (a copy of one is another file).
    if (!finishData(sync) || !giveName("\n" + identityText(device, inode))) return false;
    if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) return commitOverByMoves(device, inode, sync);
        error_ = errno;
        return false;
    }
    struct stat out {};
    if (::fstatat(folderFd_, tempName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != device ||
        out.st_ino != inode) {
        // Not the file meant: it takes its name back, and the new file,
        // exchanged back to the temporary name, goes as when never committed.
        ::renameat2(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE);
        struct stat mine {
        }, there{};
        if (::fstat(fd_.get(), &mine) != 0 ||
            ::fstatat(folderFd_, tempName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_dev != there.st_dev ||
            mine.st_ino != there.st_ino)
            tempName_.clear();  // whatever is there now is not ours to remove
        error_ = kNotTheFile;
        return false;
    }
    removeIfStill(folderFd_, name_, tempName_, out);  // the file replaced
    settle();
    if (sync) syncFolder(folderFd_);  // a path-only descriptor is opened to be synced
    return true;
}

// Without an exchange (exFAT through FUSE, vfat, some network file systems)
// the file meant is taken out of the name to a hidden one, checked, and the
// new file moved onto the name; the record says where the old one is until it
// is gone, so a kill at any step is undone by the next writer of the name, and
// the name is left empty only between two renames. Where no record can be
// kept that would not hold: the file system is said to be unable to replace
// files safely, and nothing is changed.
bool ReplacingFile::commitOverByMoves(dev_t device, ino_t inode, bool sync) {
    if (!record_.open(folderFd_, name_) || !record_.note({tempName_, "", false})) {
        error_ = kCannotReplaceSafely;
        return false;
    }
    struct stat st {};
    if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        return false;
    }
    if (st.st_dev != device || st.st_ino != inode) {
        error_ = kNotTheFile;
        return false;
    }
    std::string aside;
    for (unsigned attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        std::string candidate = temporaryNameFor(name_, kSteadyNames + attempt, attempt < kSteadyAsideNames);
        if (::fstatat(folderFd_, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            aside = std::move(candidate);
    }
    if (aside.empty() || !record_.note({tempName_, aside, false})) {
        error_ = kCannotReplaceSafely;
        return false;
    }
    if (const int error = moveUnlessTaken(folderFd_, name_, folderFd_, aside); error != 0) {
        record_.note({tempName_, "", false});
        error_ = error == EEXIST ? kCannotReplaceSafely : error;
        return false;
    }
    struct stat out {};
    if (::fstatat(folderFd_, aside.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != device ||
        out.st_ino != inode) {
        // Not the file meant: it takes its name back.
        if (moveUnlessTaken(folderFd_, aside, folderFd_, name_) == 0) record_.note({tempName_, "", false});
        error_ = kNotTheFile;
        return false;
    }
    // Noted first: a kill after the rename leaves no temporary under its
    // name, which tells that the new file took the name.
    if (!record_.note({tempName_, aside, true})) {
        if (moveUnlessTaken(folderFd_, aside, folderFd_, name_) == 0) record_.note({tempName_, "", false});
        error_ = kCannotReplaceSafely;
        return false;
    }
    if (const int error = moveUnlessTaken(folderFd_, tempName_, folderFd_, name_); error != 0) {
        // Another file took the name in that instant: it stays, and the file
        // taken out waits under its hidden name, recorded, for the name to
        // be free again.
        error_ = error == EEXIST ? kNotTheFile : error;
        return false;
    }
    tempName_.clear();
    struct stat there {};
    if (::fstatat(folderFd_, aside.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == out.st_dev &&
        there.st_ino == out.st_ino)
        ::unlinkat(folderFd_, aside.c_str(), 0);
    settle();
    if (sync) syncFolder(folderFd_);
    return true;
}

bool ReplacingFile::commit(bool sync) {
    if (!finishData(sync)) return false;
    if (tempName_.empty() && mode_ == Mode::NoReplace) {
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
    }
    if (!giveName("")) return false;
    const int error = mode_ == Mode::NoReplace
                          ? moveUnlessTaken(folderFd_, tempName_, folderFd_, name_)
                          : (::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) == 0 ? 0 : errno);
    if (error != 0) {
        error_ = error;
        return false;
    }
    tempName_.clear();
    settle();
    if (sync) syncFolder(folderFd_);
    return true;
}

std::string ReplacingFile::describe(int error) {
    if (error == kCannotReplaceSafely) return "The folder's file system cannot replace files safely";
    return std::strerror(error);
}

void ReplacingFile::syncFolder(int folderFd) {
    // A path-only descriptor can't be synced itself: the folder is opened
    // through it.
    if (::fsync(folderFd) == 0 || errno != EBADF) return;
    UniqueFd dir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

}  // namespace platform
