#include "hexview/RowWriter.h"

#include "platform/identity/MountTable.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace hexview {

namespace {
RowWriter::Result cannotOpen(int err) {
    switch (err) {
    case EACCES: return RowWriter::Result::NotAllowed;
    case EPERM: return RowWriter::Result::Locked;
    case EROFS: return RowWriter::Result::ReadOnly;
    case ETXTBSY: return RowWriter::Result::Running;
    default: return RowWriter::Result::CannotOpen;
    }
}

// Whether the mount the open file lies on is still part of the tree: a lazy
// unmount leaves the file writable through the descriptor, on a volume the
// user can no longer reach.
bool stillMounted(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return true;
    const platform::MountTable table = platform::MountTable::readSystem();
    return table.empty() || table.reachable(sx.stx_mnt_id);
}

HexFileIdentity identityOf(const struct stat& st) {
    HexFileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtime = st.st_mtim;
    return id;
}
}  // namespace

RowWriter::Result RowWriter::write(int held, const HexFileIdentity& shown, std::int64_t row, const std::uint8_t* bytes,
                                   int count, HexFileIdentity* now) {
    if (row < 1 || count < 0 || held < 0) return Result::WriteFailed;
    struct stat before {};
    if (::fstat(held, &before) != 0) return Result::WriteFailed;
    // Deleted, or another file renamed over it: the user can no longer reach
    // what the view shows, and a write there would be lost with it.
    if (before.st_nlink == 0) return Result::Gone;
    if (!stillMounted(held)) return Result::Unmounted;

    // The view holds the file read-only: showing a file must not keep it open
    // for writing (an executable could not be run meanwhile) nor grant a
    // write that its permissions no longer allow. So the held file is opened
    // again for writing through its descriptor's own link in /proc, which
    // leads to the open file itself, not to any name: a rename or a link
    // swapped in at its old name cannot redirect it, and the permissions and
    // lock are checked now, on that very file. No O_TRUNC, no O_CREAT.
    const std::string self = "/proc/self/fd/" + std::to_string(held);
    platform::UniqueFd fd(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return cannotOpen(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Result::CannotOpen;
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino || !S_ISREG(st.st_mode)) return Result::CannotOpen;
    if (st.st_nlink == 0) return Result::Gone;
    if (!(identityOf(st) == shown)) return Result::Changed;

    // The row is written in place, into the file's own inode, on purpose: a
    // row of a file of any size (100 GB as well) is rewritten without copying
    // the rest of it, and every hard link of the file shows the change, as
    // with any program that edits a file in place. What keeps it whole: the
    // row starts at a multiple of 16, so its at most 16 bytes never straddle
    // a page, and one pwrite puts them into one page of the file at once;
    // whenever the program is stopped, even by kill -9, the file holds the
    // old row or the new one. The write is capped by the file's size, so the
    // length never changes.
    const std::int64_t offset = HexaDocument::rowOffset(row);
    const std::int64_t size = static_cast<std::int64_t>(st.st_size);
    if (offset >= size) return Result::Changed;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>({count, HexaDocument::kRowBytes, size - offset}));
    if (platform::pwriteFull(fd.get(), bytes, n, static_cast<off_t>(offset)).bytes != n) return Result::WriteFailed;
    if (now) {
        struct stat after {};
        if (::fstat(fd.get(), &after) != 0) return Result::WriteFailed;
        *now = identityOf(after);
    }
    return Result::Written;
}

}  // namespace hexview
