/*
 * Moves the extraction's items out of the hidden folder in three passes: check walks it beside the
 * destination and refuses any conflict before anything moves, move places, exchanges or merges
 * each item the extraction wrote and notes a Step for every change, and nothingLeftBehind fails
 * the run if a written file stayed behind. run ties the passes together and, when move or
 * nothingLeftBehind fails, calls undo, which replays the noted steps last first. Whether an item
 * counts is decided by ours and wasWritten against the identities, birth times and folder paths
 * given through the setters, so those must be set before run.
 */
#include "update/StagedMove.h"

#include "platform/system/NameMoves.h"
#include "platform/system/UniqueFd.h"
#include "update/FolderNames.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace update {

namespace {

using platform::UniqueFd;

const char* const kFolderOverFile =
    "Archive entry is a folder but a file exists at the destination already. Won't replace that.";
const char* const kFileOverFolder =
    "Archive entry is a file but a folder exists at the destination already. Won't replace that.";
const char* const kCannotPlace = "Creating destination file failed";
const char* const kLeftBehind = "It could not be moved into place.";

// Said of a folder below the root ("/"-joined, ending with "/"; empty for
// the root) that could not be read: what it holds is unknown, so nothing of
// it is taken as moved.
std::string unreadable(const std::string& at) {
    // An empty `at` is the hidden folder itself; any deeper folder is named by its "/"-ended path.
    if (at.empty()) return "Extraction error : the unpacked folder could not be read.";
    return "Extraction error about " + at + ". Reading the folder failed";
}

UniqueFd openFolder(int parentFd, const std::string& name) {
    return UniqueFd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder `path` ("/"-joined) below `base`, never through a link.
UniqueFd openBelow(int base, const std::string& path) {
    // Starts from a descriptor of its own for `base`, so the caller's descriptor is never replaced
    // or closed, and an empty path gives a folder open at `base` itself.
    UniqueFd fd(::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t from = 0;
    while (fd && from < path.size()) {
        // find gives npos past the last part, and min clamps it to the end: for "a/b" the loop
        // opens "a", then "b", and stops with `from` at 4. A part that cannot be opened, or is a
        // link, leaves an invalid descriptor and ends the loop.
        const std::size_t slash = std::min(path.find('/', from), path.size());
        fd = openFolder(fd.get(), path.substr(from, slash - from));
        from = slash + 1;
    }
    return fd;
}

std::optional<StagedMove::Identity> identityAt(int folderFd, const std::string& name) {
    struct stat st {};
    // A link is identified as itself, not its target. A missing name gives nullopt, which equals
    // no noted identity, so undo's comparisons fail for it.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return StagedMove::Identity{st.st_dev, st.st_ino};
}

bool isLocked(int folderFd, const std::string& name) {
    struct statx sx {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return false;
    // A file counts as locked only where the file system reports the immutable attribute in the
    // mask and has it set; a failed statx counts as not locked.
    return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

}  // namespace

// Identity alone is not enough when a birth time was noted: an inode number freed and reused by
// another file has the same device and inode but a different birth. A birth of 0 0 means none was
// kept, so identity decides alone.
bool StagedMove::wasWritten(int folderFd, const std::string& name, const struct stat& st) const {
    const auto it = written_.find({st.st_dev, st.st_ino});
    if (it == written_.end()) return false;
    if (it->second == Birth{0, 0}) return true;
    struct statx sx {};
    return ::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
           Birth{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} == it->second;
}

bool StagedMove::ours(int folderFd, const std::string& name, const struct stat& st, const std::string& path) const {
    // A folder is ours when the entries lead through it or it was written; apart from folders,
    // only a regular file can be ours, so a link or device is never moved.
    if (S_ISDIR(st.st_mode)) return folders_.count(path) > 0 || wasWritten(folderFd, name, st);
    return S_ISREG(st.st_mode) && wasWritten(folderFd, name, st);
}

// A new folder may go in by one rename only if everything below it, at every depth, is ours; any
// item that cannot be examined, or is foreign, makes it false.
bool StagedMove::wholeIsOurs(int folderFd, const std::string& at) const {
    std::vector<std::string> names;
    if (folderNames(folderFd, names)) return false;  // then merged item by item, where it fails
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!ours(folderFd, name, st, at + name)) return false;
        if (S_ISDIR(st.st_mode)) {
            const UniqueFd sub = openFolder(folderFd, name);
            if (!sub || !wholeIsOurs(sub.get(), at + name + "/")) return false;
        }
    }
    return true;
}

bool StagedMove::refuse(const std::string& path, bool folder, const char* why) {
    message_ = "Extraction error about " + path + (folder ? "/" : "") + ". " + why;
    return false;
}

// Each run starts with fresh steps, names and kept-back identities. A refusal from check returns
// before any step was taken, so there is nothing to undo.
bool StagedMove::run(const platform::WorkControl* control) {
    steps_.clear();
    placed_.clear();
    undoneWhole_ = true;
    keptBack_.clear();
    if (!check(staged_, root_, "")) return false;
    if (move(staged_, root_, "", control) && nothingLeftBehind(staged_, "")) return true;
    // The names are cleared so a failed run reports nothing as placed.
    placed_.clear();
    undo();
    return false;
}

// Only conflicts are refused here; items that are not ours, vanished, or have no counterpart at
// the destination pass.
bool StagedMove::check(int from, int to, const std::string& at) {
    std::vector<std::string> names;
    if (folderNames(from, names)) {
        message_ = unreadable(at);
        return false;
    }
    for (const std::string& name : names) {
        struct stat src {
        }, dst{};
        if (::fstatat(from, name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string path = at + name;
        if (!ours(from, name, src, path)) continue;
        if (::fstatat(to, name.c_str(), &dst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // new
        if (S_ISDIR(src.st_mode)) {
            if (!S_ISDIR(dst.st_mode)) return refuse(path, true, kFolderOverFile);
            const UniqueFd f = openFolder(from, name), t = openFolder(to, name);
            if (!f || !t) {
                message_ = unreadable(path + "/");
                return false;
            }
            if (!check(f.get(), t.get(), path + "/")) return false;
        } else {
            if (S_ISDIR(dst.st_mode)) return refuse(path, false, kFileOverFolder);
            // A file standing at the archive's name is not a conflict: move keeps the staged one
            // back instead.
            if (Identity{dst.st_dev, dst.st_ino} == archive_) continue;
            // Only a regular file or a link at the destination can be replaced; a device, socket
            // or pipe there refuses the whole move.
            if (!S_ISREG(dst.st_mode) && !S_ISLNK(dst.st_mode)) return refuse(path, false, kCannotPlace);
            // A protected file would make the later exchange fail after earlier items moved, so it
            // is refused before anything moves.
            if (S_ISREG(dst.st_mode) && isLocked(to, name))
                return refuse(path, false, "Destination file is write protected");
        }
    }
    return true;
}

bool StagedMove::move(int from, int to, const std::string& at, const platform::WorkControl* control) {
    // The Step's folder is `at` without its trailing slash: "a/b/" gives "a/b", and the top stays
    // empty.
    const std::string folder = at.empty() ? std::string() : at.substr(0, at.size() - 1);
    std::vector<std::string> names;
    if (folderNames(from, names)) {
        message_ = unreadable(at);
        return false;
    }
    for (const std::string& name : names) {
        // The stop is looked at before each item, so a stop fails the run between two items and
        // run undoes what went before.
        if (platform::WorkControl::stopped(control)) {
            message_ = "Extraction error : the update was stopped.";
            return false;
        }
        struct stat src {
        }, dst{};
        if (::fstatat(from, name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string path = at + name;
        if (!ours(from, name, src, path)) continue;  // put there by someone else: stays
        const bool exists = ::fstatat(to, name.c_str(), &dst, AT_SYMLINK_NOFOLLOW) == 0;
        const Identity mine{src.st_dev, src.st_ino};
        const bool folderIn = S_ISDIR(src.st_mode);
        if (exists && Identity{dst.st_dev, dst.st_ino} == archive_) {  // never over the archive
            // Noted so nothingLeftBehind does not fail the run over this file left in the hidden
            // folder.
            keptBack_.insert(mine);
            continue;
        }
        // A new folder wholly ours falls through to the last branch and is moved in one rename; an
        // existing one, or one holding foreign items, is merged item by item.
        if (folderIn && (exists || !wholeIsOurs(openFolder(from, name).get(), path + "/"))) {
            // Merged item by item; a new folder holding something not ours
            // is made anew, so only what is ours goes into it.
            if (!exists) {
                // Only the permission bits of the staged folder are given to the new one.
                if (::mkdirat(to, name.c_str(), src.st_mode & 07777) != 0) return refuse(path, true, kCannotPlace);
                const auto made = identityAt(to, name);
                if (!made) return refuse(path, true, kCannotPlace);
                // Noted so undo removes the folder; that removal only succeeds once it is empty
                // again.
                steps_.push_back({Step::Kind::Made, folder, name, *made, {}, {}});
            } else if (!S_ISDIR(dst.st_mode)) {
                return refuse(path, true, kFolderOverFile);
            }
            const UniqueFd f = openFolder(from, name), t = openFolder(to, name);
            if (!f || !t) {
                message_ = unreadable(path + "/");
                return false;
            }
            if (!move(f.get(), t.get(), path + "/", control)) return false;
        } else if (exists) {
            if (folderIn || S_ISDIR(dst.st_mode))
                return refuse(path, folderIn, folderIn ? kFolderOverFile : kFileOverFolder);
            if (!replace(from, to, folder, name, path)) return false;
            // After the replace the name must hold the very file the extraction wrote, or the step
            // is refused and later undone.
            if (identityAt(to, name) != mine) return refuse(path, false, kCannotPlace);
        } else {
            if (platform::moveUnlessTaken(from, name, to, name) != 0) return refuse(path, folderIn, kCannotPlace);
            const auto in = identityAt(to, name);
            // Noted before the identity check, so undo still considers this name when the check
            // fails.
            steps_.push_back({Step::Kind::Placed, folder, name, in.value_or(Identity{}), {}, {}});
            if (!in || *in != mine) return refuse(path, folderIn, kCannotPlace);
        }
        // Only top-level names are reported, as the caller looks items up by their top-level name.
        if (at.empty()) placed_.push_back(name);
    }
    return true;
}

bool StagedMove::takingIn() {
    // Once the hook agreed, it is not asked again; a refusal is not remembered, so the next
    // replace asks again.
    if (tookIn_) return true;
    tookIn_ = !beforeTakingIn_ || beforeTakingIn_();
    return tookIn_;
}

// The file at the name in `to` is replaced by the one of that name in
// `from`, and kept there until the whole move is done.
bool StagedMove::replace(int from, int to, const std::string& folder, const std::string& name,
                         const std::string& path) {
    if (!takingIn()) return refuse(path, false, kCannotPlace);
    // After the exchange the staged name holds the user's old file, which stays in the hidden
    // folder until the whole move succeeded.
    if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_EXCHANGE) == 0) {
        // Noted as it now is, so the exchange can be undone whatever came.
        const auto in = identityAt(to, name), out = identityAt(from, name);
        steps_.push_back({Step::Kind::Exchanged, folder, name, in.value_or(Identity{}), out.value_or(Identity{}), {}});
        return true;
    }
    // EINVAL or ENOSYS means the file system cannot exchange; any other error refuses the item.
    if (errno != EINVAL && errno != ENOSYS) return refuse(path, false, kCannotPlace);
    // No exchange on this file system (exFAT through FUSE, vfat, NFS): the
    // file is taken out under a name no entry has, then the new one moved in.
    const auto theirs = identityAt(to, name);
    if (!theirs) return refuse(path, false, kCannotPlace);
    std::string aside;
    // Tries ".replaced.0.<name>", then ".replaced.1.<name>" while the name is taken, up to n =
    // 100; any other error, or a 101st taken name, refuses. The entry's name is cut to its first
    // 200 characters.
    for (unsigned n = 0; aside.empty(); ++n) {
        const std::string candidate = ".replaced." + std::to_string(n) + "." + name.substr(0, 200);
        const int error = platform::moveUnlessTaken(to, name, from, candidate);
        if (error == 0) aside = candidate;
        else if (error != EEXIST || n >= 100)
            return refuse(path, false, kCannotPlace);
    }
    // Noted before the checks below, so undo can put the user's file back whatever fails next.
    steps_.push_back(
        {Step::Kind::SetAside, folder, name, identityAt(from, aside).value_or(Identity{}), *theirs, aside});
    // If the name taken out was not the file first seen there, the item is refused.
    if (identityAt(from, aside) != theirs) return refuse(path, false, kCannotPlace);
    if (platform::moveUnlessTaken(from, name, to, name) != 0) return refuse(path, false, kCannotPlace);
    steps_.push_back({Step::Kind::Placed, folder, name, identityAt(to, name).value_or(Identity{}), {}, {}});
    return true;
}

// A file the extraction wrote that is still in the hidden folder would go
// with it: the update fails rather than say it is in place. Merged folders
// stay behind as shells, and are looked into.
bool StagedMove::nothingLeftBehind(int folderFd, const std::string& at) {
    std::vector<std::string> names;
    if (folderNames(folderFd, names)) {
        message_ = unreadable(at);
        return false;
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const UniqueFd sub = openFolder(folderFd, name);
            if (!sub) {
                message_ = unreadable(at + name + "/");
                return false;
            }
            if (!nothingLeftBehind(sub.get(), at + name + "/")) return false;
        } else if (!keptBack_.count({st.st_dev, st.st_ino}) && wasWritten(folderFd, name, st)) {
            return refuse(at + name, false, kLeftBehind);
        }
    }
    return true;
}

// Last step first, each only where the names still hold what it left.
void StagedMove::undo() {
    // Each step reopens its folder by path below both roots, since the descriptors move used are
    // closed by now; a folder that cannot be reopened leaves the step undone.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        const Step& s = *it;
        const UniqueFd to = openBelow(root_, s.folder);
        const UniqueFd from = openBelow(staged_, s.folder);
        bool ok = false;
        // The set-aside file goes back only if the aside name still holds it and the original name
        // is free.
        if (to && from && s.kind == Step::Kind::SetAside) {
            // What was taken out goes back while the name is free.
            ok = identityAt(from.get(), s.aside) == s.ours &&
                 platform::moveUnlessTaken(from.get(), s.aside, to.get(), s.name) == 0;
        } else if (to && from && identityAt(to.get(), s.name) == s.ours) {
            switch (s.kind) {
            case Step::Kind::Placed: ok = platform::moveUnlessTaken(to.get(), s.name, from.get(), s.name) == 0; break;
            case Step::Kind::Exchanged:
                // Swapped back only if the staged name still holds the user's file from the
                // exchange.
                ok = identityAt(from.get(), s.name) == s.theirs &&
                     ::renameat2(to.get(), s.name.c_str(), from.get(), s.name.c_str(), RENAME_EXCHANGE) == 0;
                break;
            // Removing fails while the folder holds anything, so a made folder someone wrote into
            // stays and the undo is reported as partial.
            case Step::Kind::Made: ok = ::unlinkat(to.get(), s.name.c_str(), AT_REMOVEDIR) == 0; break;
            case Step::Kind::SetAside: break;
            }
        }
        // Any single step left undone makes undoneWhole() false; the other steps are still undone.
        if (!ok) undoneWhole_ = false;
    }
    steps_.clear();
}

}  // namespace update
