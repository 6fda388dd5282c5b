#include "update/DownloadedRelease.h"

#include "platform/system/NameMoves.h"
#include "platform/writing/OwnTemporaries.h"
#include "update/ReleaseUnpacker.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace update {

namespace {

bool holds(const std::string& path, dev_t device, ino_t inode) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The steady hidden name older versions linked the verified download under.
std::string steadyNameBeside(const std::string& path) { return folderOf(path) + "/.Vantorel.zip.exchange.tmp"; }

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mark the download carries while it has the steady name: the file's own
// identity, so a copy that kept the mark is not taken for it. Believed only
// as OwnTemporaries believes a mark (on a file of the user who reads it, or
// root's own), so that one who may write another's file can't have it removed.
std::string markFor(const struct stat& st) {
    return "release\n" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool carriesMark(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && platform::OwnTemporaries::markOf(fd) == markFor(st);
}

}  // namespace

DownloadedRelease::DownloadedRelease(platform::UniqueFd download, std::string hiddenPath, std::string namedPath,
                                     std::string signatureFile, std::string version, std::string publicKey)
    : download_(std::move(download)),
      hiddenPath_(std::move(hiddenPath)),
      namedPath_(std::move(namedPath)),
      signatureFile_(std::move(signatureFile)),
      version_(std::move(version)),
      publicKey_(std::move(publicKey)) {
    struct stat st {};
    if (download_ && ::fstat(download_.get(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

DownloadedRelease::Outcome DownloadedRelease::run() {
    signatureResult_ =
        ReleaseSignature::verifyDescriptor(download_.get(), signatureFile_, version_, publicKey_, &checking_);
    if (checking_.stopRequested()) {
        dropHiddenName();
        return Outcome::Stopped;
    }
    if (signatureResult_ != ReleaseSignature::Result::Valid) {
        dropHiddenName();
        return Outcome::Refused;
    }
    switch (giveName()) {
    case Naming::Named: break;
    case Naming::Replaced: return Outcome::Replaced;
    case Naming::Failed: dropHiddenName(); return Outcome::Failed;
    }
    ReleaseUnpacker unpacker(namedPath_);
    if (afterEntry_) unpacker.setAfterEntry(afterEntry_);
    if (!unpacker.Open(download_.get())) {
        message_ = unpacker.Message();
        return Outcome::Failed;
    }
    unpacking_.setTotal(unpacker.declaredBytes());
    const ReleaseUnpacker::State s = unpacker.unpack(&unpacking_);
    if (s != ReleaseUnpacker::State::Done) {
        message_ = unpacker.Message();
        return unpacking_.stopRequested() ? Outcome::Stopped : Outcome::Failed;
    }
    installer_ = unpacker.unpacked("Vantorel.pkg");
    return Outcome::Done;
}

// What a run killed while naming the download left beside the name: under a
// temporary name of the one form every writer uses (OwnTemporaries), the
// download or the file it replaced; and, from older versions,
// under the steady name: the download itself, marked, or (killed just after
// the exchange) the file the name held before, while the download at the
// name still carries its mark. A file another program put there, or one with
// a second name, stays.
void DownloadedRelease::removeLeftovers(const std::string& namedPath) {
    const platform::UniqueFd folder(::open(folderOf(namedPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder) platform::OwnTemporaries::removeLeftoversOf(folder.get(), baseOf(namedPath));
    const std::string steady = steadyNameBeside(namedPath);
    const platform::UniqueFd named(::open(namedPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const bool exchanged = named && carriesMark(named.get());
    const platform::UniqueFd left(::open(steady.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {
    }, still{};
    if (left && ::fstat(left.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        platform::OwnTemporaries::abandoned(left.get()) && (exchanged || carriesMark(left.get())) &&
        ::lstat(steady.c_str(), &still) == 0 && still.st_dev == st.st_dev && still.st_ino == st.st_ino)
        ::unlink(steady.c_str());
    // The mark served only to find what the exchange took out.
    if (exchanged) platform::OwnTemporaries::clearMark(named.get());
}

// The file verified is named through its descriptor: linked under a
// temporary name of the one form every writer uses (OwnTemporaries), then
// exchanged into the name (or moved there when it is free), and what
// the name then holds is checked. A kill on the way leaves the name with the
// old file or the download, and the other under the temporary name, which
// the next run (or any writer into the folder) removes. A file that lost
// every name (another moved over its hidden name) can no longer be named at
// all. Where the file system has no links or no exchange (exFAT through FUSE
// as a USB disk mounts, vfat, NFS), the hidden name the download has is
// renamed onto the name instead, and checked the same way; a refused call is
// never taken for a replacement.
DownloadedRelease::Naming DownloadedRelease::giveName() {
    removeLeftovers(namedPath_);
    struct stat mine {};
    if (::fstat(download_.get(), &mine) != 0) return fail(errno);
    // Held while it has a temporary name: a later run takes it for a killed
    // one's only when no one holds it.
    platform::OwnTemporaries::hold(download_.get());
    const platform::UniqueFd folder(::open(folderOf(namedPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(errno);
    const std::string self = "/proc/self/fd/" + std::to_string(download_.get());
    std::string hidden;
    int linkError = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && linkError == EEXIST; ++attempt) {
        const std::string base = platform::OwnTemporaries::nameFor(folder.get(), baseOf(namedPath_), attempt);
        if (base.empty()) return fail(errno);
        hidden = folderOf(namedPath_) + "/" + base;
        linkError = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (linkError != 0) {
        if (linkError == ENOENT) return Naming::Replaced;
        if (platform::notSupportedHere(linkError)) return renameIntoPlace();
        return fail(linkError);
    }
    bool exchanged = ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, namedPath_.c_str(), RENAME_EXCHANGE) == 0;
    int error = exchanged ? 0 : errno;
    bool moved = exchanged;
    if (!exchanged && error == ENOENT) {
        error = platform::moveUnlessTaken(AT_FDCWD, hidden, AT_FDCWD, namedPath_);
        moved = error == 0;
    } else if (!exchanged && (error == EINVAL || error == ENOSYS)) {
        // No exchange here: the name is replaced by a plain rename, as a
        // download saved there would have replaced it.
        moved = ::rename(hidden.c_str(), namedPath_.c_str()) == 0;
        error = moved ? 0 : errno;
    }
    if (moved && !holds(namedPath_, device_, inode_)) {
        // Not what was verified after all: put things back as they were.
        if (exchanged) ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, namedPath_.c_str(), RENAME_EXCHANGE);
        else
            platform::moveUnlessTaken(AT_FDCWD, namedPath_, AT_FDCWD, hidden);
        if (holds(hidden, device_, inode_)) ::unlink(hidden.c_str());
        dropHiddenName();
        return Naming::Replaced;
    }
    if (!moved) {
        if (holds(hidden, device_, inode_)) ::unlink(hidden.c_str());
        dropHiddenName();
        return error == EEXIST ? Naming::Replaced : fail(error);
    }
    // What stood at the name before is replaced, as a download saved there
    // would have replaced it.
    struct stat out {};
    if (exchanged && ::lstat(hidden.c_str(), &out) == 0)
        platform::OwnTemporaries::removeIfSame(folder.get(), baseOf(hidden), out, baseOf(namedPath_));
    dropHiddenName();
    return Naming::Named;
}

// The hidden name the download was saved under is renamed onto the name, if
// it still leads to the download; what the name then holds is checked, and
// another file found there goes back to the hidden name.
DownloadedRelease::Naming DownloadedRelease::renameIntoPlace() {
    if (!holds(hiddenPath_, device_, inode_)) return Naming::Replaced;
    if (::rename(hiddenPath_.c_str(), namedPath_.c_str()) != 0) return fail(errno);
    if (holds(namedPath_, device_, inode_)) return Naming::Named;
    platform::moveUnlessTaken(AT_FDCWD, namedPath_, AT_FDCWD, hiddenPath_);
    return Naming::Replaced;
}

DownloadedRelease::Naming DownloadedRelease::fail(int error) {
    message_ = std::string("The verified release could not be named \"Vantorel.zip\": ") + std::strerror(error) + ".";
    return Naming::Failed;
}

void DownloadedRelease::dropHiddenName() {
    if (holds(hiddenPath_, device_, inode_)) ::unlink(hiddenPath_.c_str());
}

}  // namespace update
