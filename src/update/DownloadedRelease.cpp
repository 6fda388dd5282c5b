#include "update/DownloadedRelease.h"

#include "update/ReleaseUnpacker.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace update {

namespace {

bool holds(const std::string& path, dev_t device, ino_t inode) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// A fresh hidden name beside `path`, never one in use.
std::string freshNameBeside(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) r = std::uint64_t(::getpid()) << 32 ^ std::uint64_t(::time(nullptr));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
    return folder + "/.Vantorel.zip." + hex + ".tmp";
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
    if (!giveName()) return Outcome::Replaced;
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

// The file verified is named through its descriptor: linked under a fresh
// hidden name, then exchanged into the name (or moved there when it is
// free), and what the name then holds is checked. A file that lost every
// name (another moved over its hidden name) can no longer be named at all.
bool DownloadedRelease::giveName() {
    const std::string fresh = freshNameBeside(namedPath_);
    const std::string self = "/proc/self/fd/" + std::to_string(download_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    bool exchanged = ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, namedPath_.c_str(), RENAME_EXCHANGE) == 0;
    const bool moved = exchanged || (errno == ENOENT && ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD,
                                                                    namedPath_.c_str(), RENAME_NOREPLACE) == 0);
    if (moved && !holds(namedPath_, device_, inode_)) {
        // Not what was verified after all: put things back as they were.
        if (exchanged) ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, namedPath_.c_str(), RENAME_EXCHANGE);
        else
            ::renameat2(AT_FDCWD, namedPath_.c_str(), AT_FDCWD, fresh.c_str(), RENAME_NOREPLACE);
        if (holds(fresh, device_, inode_)) ::unlink(fresh.c_str());
        dropHiddenName();
        return false;
    }
    if (!moved) {
        if (holds(fresh, device_, inode_)) ::unlink(fresh.c_str());
        dropHiddenName();
        return false;
    }
    // What stood at the name before is replaced, as a download saved there
    // would have replaced it.
    if (exchanged) ::unlink(fresh.c_str());
    dropHiddenName();
    return true;
}

void DownloadedRelease::dropHiddenName() {
    if (holds(hiddenPath_, device_, inode_)) ::unlink(hiddenPath_.c_str());
}

}  // namespace update
