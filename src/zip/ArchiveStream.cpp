#include "zip/ArchiveStream.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/ByteOrder.h"
#include "platform/system/FdIo.h"
#include "platform/system/ProcessUmask.h"
#include "platform/walking/FolderReader.h"
#include "platform/writing/FdCopy.h"
#include "platform/writing/ReplacingFile.h"

namespace zip {

namespace {
// Large enough that a directory of thousands of records is read in a few
// calls, small enough to stay far below the memory budget.
constexpr std::size_t kReadAhead = 256 * 1024;
constexpr std::size_t kMinReadAhead = 4096;
// The name no longer holds the file that was opened.
constexpr platform::SystemError kReplacedMeanwhile = platform::SystemError::Reason::NotTheFile;

std::int64_t lengthOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

ArchiveStream::ArchiveStream() = default;

ArchiveStream::~ArchiveStream() { Close(); }

bool ArchiveStream::fail(platform::SystemError error) {
    error_ = error;
    return false;
}

std::string ArchiveStream::lastErrorText() const {
    if (error_ == kReplacedMeanwhile) {
        struct stat st {};
        return folder_.valid() && ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                       errno == ENOENT
                   ? "the archive was moved or deleted meanwhile"
                   : "another file took the archive's name meanwhile";
    }
    if (error_ == ENOSPC || error_ == EDQUOT) return "the disk is full";
    if (error_ == EFBIG) return "the file would grow past the size allowed";
    return (error_ ? error_ : platform::SystemError(EIO)).text();
}

std::string ArchiveStream::whereTheArchiveIs() const {
    struct stat st {};
    const bool somethingAtName =
        folder_.valid() && ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!file_.valid())
        return somethingAtName && error_ == kReplacedMeanwhile
                   ? "the archive was not made, and the file now at its name is left as it is"
                   : "the archive was not made";
    if (somethingAtName && st.st_dev == fileDevice_ && st.st_ino == fileInode_)
        return "the file is as it was before the changes";
    const std::string prefix = std::string(somethingAtName ? "the file now at its name is left as it is, and " : "") +
                               "the archive as it was before the changes ";
    if (::fstat(file_.get(), &st) != 0 || st.st_nlink == 0) return prefix + "is gone: it was deleted or replaced";
    // Looked for among the folder's names, where a rename leaves it (each
    // one looked at: a listing's inode numbers need not be the files' own).
    std::string found;
    const platform::UniqueFd listed(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that can't be listed can't tell where the archive went.
    if (!listed) return prefix + "is no longer at its name, and this folder cannot be listed to find it";
    platform::FolderReader reader(16 * 1024);
    reader.start(listed.get());
    platform::FolderRecord record;
    while (reader.next(record)) {
        struct stat there {};
        if (::fstatat(folder_.get(), record.name.data(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == fileDevice_ && there.st_ino == fileInode_) {
            found = record.name;
            break;
        }
    }
    if (found.empty() && reader.error() != 0)
        return prefix + "is no longer at its name, and this folder cannot be listed to find it";
    return prefix + (found.empty() ? "is no longer in this folder" : "is now named \"" + found + "\"");
}

bool ArchiveStream::openFolderOf(const std::string& path, bool forWriting) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") return fail(EISDIR);
    // A folder that can be read can also be synced after a rename; one that
    // can only be searched still holds the file and its working copy.
    int fd = forWriting ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    folder_.reset(fd);
    return true;
}

void ArchiveStream::useDescriptor(int fd) {
    fd_ = fd;
    knownLength_ = -1;
    dropBuffer();
}

bool ArchiveStream::openExisting(const std::string& path, bool writable) {
    Close();
    error_ = 0;
    if (!openFolderOf(path, writable)) return false;
    // What a change killed on the way left is undone before the name is
    // read: it may hold a file another program put there, to be put back.
    if (writable) removeLeftovers();
    // Reading through a link is harmless; writing never goes through one.
    // The descriptor of a writable archive is opened for writing only to
    // prove the right to change it: its bytes are never written through it.
    // O_NONBLOCK keeps a pipe at the path from blocking the open; it is refused below.
    const int fd =
        ::openat(folder_.get(), name_.c_str(), (writable ? (O_RDWR | O_NOFOLLOW) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(errno);
        Close();
        return false;
    }
    file_.reset(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(EINVAL);
        Close();
        return false;
    }
    fileDevice_ = st.st_dev;
    fileInode_ = st.st_ino;
    writable_ = writable;
    pos_ = 0;
    useDescriptor(fd);
    return true;
}

bool ArchiveStream::Create(const std::string& path) {
    Close();
    error_ = 0;
    if (!openFolderOf(path, true)) return false;
    struct stat st {};
    if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        fail(errno == ENOENT ? EEXIST : errno);
        Close();
        return false;
    }
    newFileMode_ = 0666 & ~platform::processUmask();
    writable_ = true;
    pos_ = 0;
    if (!beginChange()) {
        Close();
        return false;
    }
    return true;
}

void ArchiveStream::Close() {
    rewrite_.reset();
    working_.reset();
    file_.reset();
    folder_.reset();
    fd_ = -1;
    knownLength_ = -1;
    writable_ = false;
    pos_ = 0;
    dropBuffer();
    buf_.reset();
    bufCapacity_ = 0;
}

bool ArchiveStream::isArchiveFile(dev_t device, ino_t inode) const {
    struct stat st {};
    if (file_.valid() && fileDevice_ == device && fileInode_ == inode) return true;
    return working_ && ::fstat(working_->fd(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// A process killed in the instant between naming a finished copy and
// putting it in place leaves it under its hidden name, as large as the
// archive; one killed just after the exchange leaves the old archive there.
// The next change of the archive removes them, and only them: a user's file
// that a killed commit left under such a name stays.
void ArchiveStream::removeLeftovers() { platform::ReplacingFile::removeLeftovers(folder_.get(), name_); }

bool ArchiveStream::beginChange() {
    if (working_) return true;
    if (!writable_ || !folder_.valid()) return fail(EBADF);
    removeLeftovers();
    using platform::ReplacingFile;
    auto copy = std::make_unique<ReplacingFile>(
        folder_.get(), name_, file_.valid() ? ReplacingFile::Mode::Replace : ReplacingFile::Mode::NoReplace,
        ReplacingFile::Temporary::Unnamed);
    if (!copy->valid()) return fail(copy->error());
    if (file_.valid()) {
        const std::int64_t length = lengthOf(file_.get());
        // Whole-file clone first: it costs nothing where blocks can be shared.
        if (length > 0 && ::ioctl(copy->fd(), FICLONE, file_.get()) != 0) {
            const platform::FdCopied copied =
                platform::copyBytes(file_.get(), 0, copy->fd(), 0, static_cast<std::uint64_t>(length));
            if (!copied.ok()) return fail(copied.error);
        }
    }
    working_ = std::move(copy);
    useDescriptor(working_->fd());
    return true;
}

bool ArchiveStream::commit() {
    if (!working_) return true;
    struct stat st {};
    if (file_.valid()) {
        // Whoever put another file at the name meanwhile keeps it (looked at
        // here to spare the work, and made sure of by the exchange below).
        if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != fileDevice_ ||
            st.st_ino != fileInode_)
            return fail(kReplacedMeanwhile);
        struct stat old {};
        if (::fstat(file_.get(), &old) == 0) {
            // The archive keeps its owner where the process may give it, and its
            // permissions; set-user and set-group bits never come along.
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
                (void)::fchown(working_->fd(), old.st_uid, old.st_gid);
            working_->setMode(old.st_mode & 01777);
        }
    } else {
        working_->setMode(newFileMode_);
    }
    platform::UniqueFd keep(::fcntl(working_->fd(), F_DUPFD_CLOEXEC, 0));
    if (!keep.valid()) return fail(errno);
    if (file_.valid() ? !working_->commitOver(fileDevice_, fileInode_, true) : !working_->commit(true)) {
        const platform::SystemError error = working_->error();
        // A new archive's name taken meanwhile (EEXIST) is the same refusal.
        return fail(error == kReplacedMeanwhile || error == ENOENT || error == EEXIST ? kReplacedMeanwhile : error);
    }
    working_.reset();
    if (::fstat(keep.get(), &st) != 0) return fail(errno);
    fileDevice_ = st.st_dev;
    fileInode_ = st.st_ino;
    file_ = std::move(keep);
    useDescriptor(file_.get());
    return true;
}

bool ArchiveStream::beginRewrite() {
    rewrite_.reset();
    if (!writable_ || !folder_.valid()) return fail(EBADF);
    using platform::ReplacingFile;
    auto fresh = std::make_unique<ReplacingFile>(
        folder_.get(), name_, file_.valid() ? ReplacingFile::Mode::Replace : ReplacingFile::Mode::NoReplace,
        ReplacingFile::Temporary::Unnamed);
    if (!fresh->valid()) return fail(fresh->error());
    rewrite_ = std::move(fresh);
    return true;
}

bool ArchiveStream::writeRewrite(std::int64_t at, const std::string& data) {
    if (!rewrite_) return fail(EBADF);
    return platform::pwriteFull(rewrite_->fd(), data.data(), data.size(), at).ok() || fail(errno);
}

bool ArchiveStream::copyToRewrite(std::int64_t from, std::int64_t to, std::int64_t count) {
    if (!rewrite_ || fd_ < 0) return fail(EBADF);
    const platform::FdCopied copied =
        platform::copyBytes(fd_, from, rewrite_->fd(), to, static_cast<std::uint64_t>(count));
    return copied.ok() || fail(copied.error);
}

void ArchiveStream::adoptRewrite() {
    if (!rewrite_) return;
    working_ = std::move(rewrite_);
    useDescriptor(working_->fd());
}

void ArchiveStream::discardRewrite() { rewrite_.reset(); }

void ArchiveStream::dropBuffer() {
    bufStart_ = 0;
    bufLen_ = 0;
}

// Directory reading asks for the length before every small read; the file
// changes only through this object, so one fstat serves until it does.
std::int64_t ArchiveStream::Length() const {
    if (knownLength_ < 0) knownLength_ = lengthOf(fd_);
    return knownLength_;
}

std::size_t ArchiveStream::readInto(void* dst, std::size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        // From the read-ahead window when the position lies in it.
        if (bufLen_ > 0 && pos_ >= bufStart_ && pos_ < bufStart_ + static_cast<std::int64_t>(bufLen_)) {
            const std::size_t off = static_cast<std::size_t>(pos_ - bufStart_);
            const std::size_t k = std::min(n - done, bufLen_ - off);
            std::memcpy(out + done, buf_.get() + off, k);
            done += k;
            pos_ += static_cast<std::int64_t>(k);
            continue;
        }
        const std::size_t want = n - done;
        if (want >= kReadAhead) {
            // Large reads go straight into the caller's buffer.
            const std::size_t r = platform::preadFull(fd_, out + done, want, pos_).bytes;
            if (r == 0) break;
            done += r;
            pos_ += static_cast<std::int64_t>(r);
            continue;
        }
        // The window is as large as what is left of the file, up to its
        // size, and only ever grows: a small archive never pays for a large
        // buffer it would have to fault in and give back.
        const std::size_t window = static_cast<std::size_t>(std::clamp<std::int64_t>(
            Length() - pos_, static_cast<std::int64_t>(kMinReadAhead), static_cast<std::int64_t>(kReadAhead)));
        if (bufCapacity_ < window) {
            buf_.reset(new char[window]);  // no need to zero what pread fills
            bufCapacity_ = window;
        }
        const std::size_t r = platform::preadFull(fd_, buf_.get(), bufCapacity_, pos_).bytes;
        if (r == 0) {
            dropBuffer();
            break;
        }
        bufStart_ = pos_;
        bufLen_ = r;
    }
    return done;
}

std::string ArchiveStream::Read(std::int64_t n) {
    std::string out;
    if (n <= 0 || fd_ < 0) return out;
    // Never allocate more than the file can still give.
    const std::int64_t avail = Length() - pos_;
    if (avail <= 0) return out;
    if (n > avail) n = avail;
    out.resize(static_cast<std::size_t>(n));
    out.resize(readInto(out.data(), out.size()));
    return out;
}

std::uint32_t ArchiveStream::readUInt32() {
    unsigned char b[4] = {0, 0, 0, 0};
    readInto(b, 4);
    return platform::bytes::le32(b);
}

std::uint16_t ArchiveStream::readUInt16() {
    unsigned char b[2] = {0, 0};
    readInto(b, 2);
    return platform::bytes::le16(b);
}

bool ArchiveStream::Write(const std::string& data) {
    if (fd_ < 0 || !writable_) return fail(EBADF);
    if (!beginChange()) return false;
    dropBuffer();
    knownLength_ = -1;
    if (!platform::pwriteFull(fd_, data.data(), data.size(), pos_).ok()) return fail(errno);
    pos_ += static_cast<std::int64_t>(data.size());
    return true;
}

bool ArchiveStream::setLength(std::int64_t length) {
    if (fd_ < 0 || !writable_ || length < 0) return fail(EBADF);
    if (!beginChange()) return false;
    dropBuffer();
    knownLength_ = -1;
    return ::ftruncate(fd_, length) == 0 || fail(errno);
}

bool ArchiveStream::openDescriptor(int fd) {
    Close();
    error_ = 0;
    platform::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own) return fail(errno);
    struct stat st {};
    if (::fstat(own.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(EINVAL);
    fileDevice_ = st.st_dev;
    fileInode_ = st.st_ino;
    file_ = std::move(own);
    writable_ = false;
    pos_ = 0;
    useDescriptor(file_.get());
    return true;
}

}  // namespace zip
