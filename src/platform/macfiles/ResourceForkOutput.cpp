/*
 * Collects a resource fork in an unnamed, or at once unlinked, scratch file beside the owner. At
 * close it copies the fork into the owner's AppleDouble companion, or removes the fork entry when
 * nothing was written. open and openIn differ only in how they reach the owner and its folder.
 * write and setPosition move a mark over the scratch file, and length_ records the furthest byte
 * written. discard drops the scratch descriptor without touching the companion.
 */
#include "platform/macfiles/ResourceForkOutput.h"

#include "platform/identity/RootedFolderOpener.h"
#include "platform/macfiles/AppleDouble.h"
#include "platform/macfiles/FileManagerCodes.h"
#include "platform/system/FdIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {

// Gives the folder part of a path: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string dirOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

UniqueFd makeScratchFile(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string tmpl = dir + "/.vantorel-rf-XXXXXX";
    fd.reset(::mkostemp(tmpl.data(), O_CLOEXEC));
    // The name is removed right after creation, so it exists only briefly. A failed mkostemp
    // leaves fd empty with errno set.
    if (fd) ::unlink(tmpl.c_str());
    return fd;
}

}  // namespace

ResourceForkOutput::~ResourceForkOutput() = default;

std::int16_t ResourceForkOutput::open(const std::string& ownerPath) {
    fd_.reset();
    pos_ = length_ = 0;
    struct stat st;
    if (ownerPath.empty() || ::lstat(ownerPath.c_str(), &st) != 0)
        return fm::codeFromErrno(ownerPath.empty() ? ENOENT : errno);
    if (S_ISLNK(st.st_mode)) return fm::paramErr;
    if (AppleDouble::companionPath(ownerPath).empty()) return fm::bdNamErr;
    UniqueFd fd = makeScratchFile(dirOf(ownerPath));
    if (!fd) return fm::codeFromErrno(errno);
    owner_ = ownerPath;
    fd_ = std::move(fd);
    return fm::noErr;
}

std::int16_t ResourceForkOutput::openIn(int folderFd, const std::string& name) {
    fd_.reset();
    pos_ = length_ = 0;
    if (!RootedFolderOpener::isPlainName(name)) return fm::bdNamErr;
    // close writes the companion by this path, which goes through folderFd, so that descriptor
    // must stay open until close.
    const std::string owner = RootedFolderOpener::pathThrough(folderFd, name);
    UniqueFd fd(::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) fd = makeScratchFile(RootedFolderOpener::pathThrough(folderFd, "."));
    if (!fd) return fm::codeFromErrno(errno);
    owner_ = owner;
    fd_ = std::move(fd);
    return fm::noErr;
}

std::int16_t ResourceForkOutput::write(const void* src, std::size_t n, std::size_t& moved) {
    moved = 0;
    if (!fd_) return fm::paramErr;
    // The companion's offsets are 32-bit: a fork that cannot be recorded is a full disk.
    if (static_cast<std::uint64_t>(pos_) + n > 0xFFFFFFFFull - 4096) return fm::dskFulErr;
    const FdTransfer w = pwriteFull(fd_.get(), src, n, static_cast<off_t>(pos_));
    // A partial write still advances the mark and the length by what reached the file, and moved
    // reports that count along with the error.
    moved = w.bytes;
    pos_ += static_cast<std::int64_t>(w.bytes);
    if (pos_ > length_) length_ = pos_;
    return w.ok() ? fm::noErr : fm::codeFromErrno(w.error);
}

std::int16_t ResourceForkOutput::setPosition(std::int64_t position) {
    if (!fd_) return fm::paramErr;
    if (position < 0) return fm::posErr;
    // The mark may stop at the length but never beyond it, so the scratch file never gets holes.
    if (position > length_) return fm::eofErr;
    pos_ = position;
    return fm::noErr;
}

void ResourceForkOutput::discard() {
    fd_.reset();
    pos_ = length_ = 0;
}

std::int16_t ResourceForkOutput::close() {
    if (!fd_) return fm::noErr;
    SystemError err;
    // The scratch descriptor is handed to the rewrite as the source of the entry's bytes, from
    // offset 0 for the recorded length.
    if (length_ > 0) {
        AppleDoubleSource src;
        src.id = AppleDouble::kResourceFork;
        src.fd = fd_.get();
        src.offset = 0;
        src.length = static_cast<std::uint64_t>(length_);
        err = AppleDouble::rewriteCompanion(owner_, {src}, {});
    } else {
        // An empty fork leaves no trace: drop the entry, and the companion
        // with it when nothing else is in it.
        struct stat st;
        std::string companion = AppleDouble::companionPath(owner_);
        err = ::lstat(companion.c_str(), &st) == 0
                  ? AppleDouble::rewriteCompanion(owner_, {}, {AppleDouble::kResourceFork})
                  : SystemError();
        if (err == EEXIST) err = {};  // a foreign "._" file holds no fork of ours
    }
    // The fork is closed whatever the result, so a failed close cannot be retried with the same
    // data.
    fd_.reset();
    pos_ = length_ = 0;
    // A reason of ours is no errno: the file manager's general failure.
    return err.reason() ? fm::ioErr : fm::codeFromErrno(err.kernelError());
}

}  // namespace platform
