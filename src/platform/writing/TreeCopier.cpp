#include "platform/writing/TreeCopier.h"

#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/FolderAncestry.h"
#include "platform/system/ProcessUmask.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderChain.h"
#include "platform/walking/FolderFrame.h"
#include "platform/walking/FolderReader.h"
#include "platform/writing/FdCopy.h"
#include "platform/writing/NewFile.h"
#include "platform/writing/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr int kMaxAttempts = 1000;

void copyTimes(int fd, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

// Whether symlinkat's `error` in the folder says that its file system holds
// no links (exFAT through FUSE answers ENOSYS, FAT EPERM, some network file
// systems EOPNOTSUPP), rather than that this folder refuses new entries:
// EPERM is also the answer of an immutable or append-only folder.
bool holdsNoLinks(int folderFd, int error) {
    if (error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) return true;
    if (error != EPERM) return false;
    const UniqueFd folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    return !folder || ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0 ||
           !(flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
}

// What a refusal to make a name in the held folder means: a name its file
// system can't hold is refused as invalid (FAT), as not encodable, or, by
// exFAT through FUSE, as if the folder were gone, though it is still there.
SystemError creationError(int folderFd, SystemError refusal) {
    const int error = refusal.kernelError();
    if (error == 0) return refusal;
    if (error == EINVAL || error == EILSEQ) return SystemError::Reason::NameNotHeld;
    struct stat st {};
    if (error == ENOENT && ::fstat(folderFd, &st) == 0 && st.st_nlink > 0) return SystemError::Reason::NameNotHeld;
    return error;
}

class Copy {
public:
    Copy(TreeCopier::Result& r, WorkControl* control, const ItemIdentity* shown = nullptr)
        : r_(r), control_(control), shown_(shown), umask_(processUmask()) {}

    // Creates `dstName` in `dstDir` as a copy of `srcName`'s item in `srcDir`.
    // EEXIST is returned (and nothing reported) when the name is taken.
    int item(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const std::string& path) {
        // A named temporary of a file of the copy, in whichever of the
        // folders it makes, is made here: where the next copy into this
        // folder looks, should this one be killed.
        topDir_ = dstDir;
        struct stat st;
        FileSystemPlace place;
        if (!FileSystemPlace::of(srcDir, srcName.c_str(), 0, place, &st)) return fail(path, errno);
        // Looked at again as the copy starts: still the item shown, or nothing is read.
        if (shown_ && (std::uint64_t(st.st_dev) != shown_->dev || std::uint64_t(st.st_ino) != shown_->ino))
            return fail(path, SystemError::Reason::NotShown);
        if (S_ISDIR(st.st_mode)) return tree(srcDir, srcName, dstDir, dstName, path, st, place);
        return leaf(srcDir, srcName, dstDir, dstName, path, st);
    }

private:
    struct Frame : FolderFrame {
        using FolderFrame::FolderFrame;
        struct stat st;  // the source folder's, for the copy's mode and dates
    };

    // A file, a link or anything else that is not a folder.
    int leaf(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const std::string& path,
             const struct stat& st, bool inMadeFolder = false) {
        if (S_ISLNK(st.st_mode)) {
            std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
            const ssize_t n = ::readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
            if (n < 0) return fail(path, errno);
            target.resize(std::size_t(n));
            if (::symlinkat(target.c_str(), dstDir, dstName.c_str()) != 0) {
                const int error = errno;
                if (error == EEXIST) return EEXIST;
                return fail(path, holdsNoLinks(dstDir, error) ? SystemError::Reason::CannotHoldLinks
                                                              : creationError(dstDir, error));
            }
            return counted();
        }
        if (S_ISREG(st.st_mode)) {
            const int rc = file(srcDir, srcName, dstDir, dstName, path, st, inMadeFolder);
            return rc == 0 ? counted() : rc;
        }
        return fail(path, ENOTSUP);  // a device, pipe or socket is not copied
    }

    int file(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const std::string& path,
             const struct stat& st, bool inMadeFolder) {
        UniqueFd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in) return fail(path, errno);
        struct stat opened;
        // The file read must be the one examined, not another swapped in between.
        if (::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino)
            return fail(path, EAGAIN);
        // A name taken is found before any byte is copied; the link at the
        // end is what decides. In a folder the copy made itself a name is
        // taken only by another program meanwhile: the link finds it.
        struct stat taken;
        if (!inMadeFolder && ::fstatat(dstDir, dstName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
        // The copy is written with no name and takes its name only whole,
        // with its mode, date and attributes, and never over another file: a
        // copy cut short, by a stop, a failure or a kill, leaves nothing under
        // the name the user would take for a whole duplicate.
        NewFile out(dstDir, dstName, &swept_, topDir_);
        if (!out.valid()) return fail(path, creationError(dstDir, out.error()));
        // A stop waits for no more than one slice of a big file.
        const FdCopied copied = copyBytes(in.get(), kAtFilePosition, out.fd(), kAtFilePosition, kUpToTheEnd, control_);
        if (copied.error.is(SystemError::Reason::Stopped)) return stoppedInFile();
        if (!copied.ok()) return fail(path, copied.error);
        copyUserAttributes(in.get(), out.fd());
        ::fchmod(out.fd(), copiedMode(st.st_mode));
        copyTimes(out.fd(), st);
        if (!out.commit()) return out.error() == EEXIST ? EEXIST : fail(path, out.error());
        return 0;
    }

    // A folder with everything in it that lies on its own file system and
    // mount. Its folders are walked in frames rather than on the call stack,
    // with a bounded number of descriptors, so no depth is too deep.
    int tree(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const std::string& path,
             const struct stat& st, const FileSystemPlace& place) {
        FolderChain src(srcDir), dst(dstDir);
        top_ = place;
        path_ = path;
        if (const int rc = descend(src, dst, srcName, dstName, st); rc != 0) return rc;
        // The copy being made, should it lie in the tree, is never copied into itself.
        const dev_t copyDev = dst.dev();
        const ino_t copyIno = dst.ino();
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.more() && WorkControl::stopped(control_)) {
                // Asked to stop: the folders made so far keep what they hold.
                r_.stopped = true;
                for (Frame& open : frames_) open.skipRest();
                continue;
            }
            if (f.more()) {
                const std::string child = f.takeNext(path_);
                SystemError lost;
                const int from = src.fd(&lost);
                const int to = from < 0 ? -1 : dst.fd(&lost);
                if (from < 0 || to < 0) {
                    // The folder moved away meanwhile: the rest of it is not copied.
                    f.backTo(path_);
                    fail(path_, lost);
                    f.skipRest();
                    continue;
                }
                struct stat cst;
                FileSystemPlace here;
                if (!FileSystemPlace::of(from, child.c_str(), 0, here, &cst)) {
                    if (errno != ENOENT) fail(path_, errno);  // gone meanwhile: no longer part of the folder
                    continue;
                }
                if (!S_ISDIR(cst.st_mode)) {
                    if (leaf(from, child, to, child, path_, cst, true) == EEXIST) fail(path_, EEXIST);
                    continue;
                }
                if (cst.st_dev == copyDev && cst.st_ino == copyIno) continue;
                if (!here.sameAs(top_)) {
                    fail(path_, EXDEV);  // another volume mounted here is not part of the folder
                    continue;
                }
                if (descend(src, dst, child, child, cst) == EEXIST) fail(path_, EEXIST);
                continue;
            }
            // Done with the folder: the copy takes its attributes, mode and dates.
            const int from = src.fd();
            const int to = dst.fd();
            if (from >= 0 && to >= 0) copyUserAttributes(from, to);
            if (to >= 0) {
                ::fchmod(to, copiedMode(f.st.st_mode));
                copyTimes(to, f.st);
            }
            frames_.pop_back();
            src.leave();
            dst.leave();
        }
        return 0;
    }

    // Goes into the source folder `srcName` (at path_), makes its copy
    // `dstName` and goes into that, and lists the source. A name taken
    // returns EEXIST with nothing reported.
    int descend(FolderChain& src, FolderChain& dst, const std::string& srcName, const std::string& dstName,
                const struct stat& st) {
        // A folder swapped for another between its examining and its entering
        // is a change made while the copy ran, to be tried again: the user
        // was shown the item copied, not the folders inside it.
        if (const SystemError err = src.enter(srcName, st.st_dev, st.st_ino))
            return fail(path_, err.is(SystemError::Reason::NotShown) ? SystemError(EAGAIN) : err);
        SystemError lost;
        const int to = dst.fd(&lost);
        if (to < 0) {
            src.leave();
            return fail(path_, lost);
        }
        if (::mkdirat(to, dstName.c_str(), 0700) != 0) {
            const int err = errno;
            src.leave();
            return err == EEXIST ? EEXIST : fail(path_, creationError(to, err));
        }
        if (const SystemError err = dst.enter(dstName)) {
            src.leave();
            return fail(path_, err);
        }
        counted();
        Frame f(path_);
        f.st = st;
        // What could be read is copied; the folder is said to be incomplete.
        if (const SystemError err = FolderReader::readNames(src.fd(), f.names())) fail(path_, err);
        frames_.push_back(std::move(f));
        return 0;
    }

    // A file left half copied by a stop: never named, and not a failure.
    int stoppedInFile() {
        r_.stopped = true;
        return ECANCELED;
    }
    int counted() {
        ++r_.items;
        WorkControl::advance(control_);
        return 0;
    }
    // Returns what the steps above pass up: never 0, and EEXIST only for
    // the kernel's EEXIST.
    int fail(const std::string& path, SystemError error) {
        r_.notCopied.push_back({path, error});
        return error.kernelError() ? error.kernelError() : EIO;
    }

    // Permission bits as a copy takes them: masked, without set-id or sticky bits.
    mode_t copiedMode(mode_t mode) const { return maskedOutsideMode(mode, umask_); }

    TreeCopier::Result& r_;
    WorkControl* control_;
    const ItemIdentity* shown_;
    // Read once, without setting it: setting it, even for an instant, would
    // let a file another thread creates then take no mask at all.
    mode_t umask_;
    // Where a file system without unnamed files had its leftovers looked for.
    SweptFolders swept_;
    int topDir_ = -1;
    FileSystemPlace top_;
    std::string path_;
    std::vector<Frame> frames_;
};

}  // namespace

TreeCopier::Result TreeCopier::copy(const std::string& sourcePath, const std::string& targetFolder,
                                    const std::function<std::string(int)>& nameFor, WorkControl* control) {
    Result r;
    const std::size_t slash = sourcePath.rfind('/');
    if (sourcePath.empty() || sourcePath[0] != '/' || slash == std::string::npos || slash + 1 == sourcePath.size()) {
        r.notCopied.push_back({sourcePath, EINVAL});
        return r;
    }
    const std::string srcParent = slash == 0 ? "/" : sourcePath.substr(0, slash);
    const std::string srcName = sourcePath.substr(slash + 1);
    UniqueFd srcDir(::open(srcParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd dstDir(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!srcDir || !dstDir) {
        r.notCopied.push_back({!srcDir ? sourcePath : targetFolder, errno});
        return r;
    }
    return copyIn(srcDir.get(), srcName, sourcePath, nullptr, dstDir.get(), targetFolder, nameFor, control);
}

TreeCopier::Result TreeCopier::copy(const ShownItem& source, int targetFd, const std::string& targetFolder,
                                    const std::function<std::string(int)>& nameFor, WorkControl* control) {
    if (!source.valid() || source.folderFd() < 0) {
        Result r;
        r.notCopied.push_back({source.path(), source.valid() ? EINVAL : source.error()});
        return r;
    }
    const ItemIdentity shown = source.identity();
    return copyIn(source.folderFd(), source.name(), source.path(), &shown, targetFd, targetFolder, nameFor, control);
}

TreeCopier::Result TreeCopier::copyIn(int srcDir, const std::string& srcName, const std::string& sourcePath,
                                      const ItemIdentity* shown, int dstDir, const std::string& targetFolder,
                                      const std::function<std::string(int)>& nameFor, WorkControl* control) {
    Result r;
    struct stat st;
    if (::fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        r.notCopied.push_back({sourcePath, errno});
        return r;
    }
    // Another item under the name since it was shown: never read.
    if (shown && (std::uint64_t(st.st_dev) != shown->dev || std::uint64_t(st.st_ino) != shown->ino)) {
        r.notCopied.push_back({sourcePath, SystemError::Reason::NotShown});
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        // A copy that cannot be shown to lie outside its source is not made.
        const FolderAncestry::Place place = FolderAncestry::locate(dstDir, st.st_dev, st.st_ino);
        if (place != FolderAncestry::Place::Outside) {
            (place == FolderAncestry::Place::Inside ? r.intoItself : r.placeUnknown) = true;
            r.notCopied.push_back({sourcePath, EINVAL});
            return r;
        }
    }
    Copy copy(r, control, shown);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string name = nameFor(attempt);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            r.notCopied.push_back({targetFolder + "/" + name, EINVAL});
            return r;
        }
        const int rc = copy.item(srcDir, srcName, dstDir, name, sourcePath);
        if (rc == EEXIST) continue;
        if (rc == ECANCELED && r.stopped) return r;
        if (rc != 0) return r;
        r.copied = true;
        r.name = name;
        // The companion follows its item under the new name, when that name is free.
        const std::string companion = "._" + srcName;
        struct stat cst;
        if (::fstatat(srcDir, companion.c_str(), &cst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cst.st_mode)) {
            TreeCopier::Result ignored;
            Copy(ignored, nullptr).item(srcDir, companion, dstDir, "._" + name, sourcePath);
        }
        return r;
    }
    r.notCopied.push_back({sourcePath, EEXIST});
    return r;
}

}  // namespace platform
