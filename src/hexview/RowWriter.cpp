#include "hexview/RowWriter.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hexview {

namespace {
HexFileIdentity identityOf(const struct stat& st) {
    HexFileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtime = st.st_mtim;
    return id;
}
} // namespace

RowWriter::Result RowWriter::write(const std::string& path, const HexFileIdentity& loaded, std::int64_t row,
                                   const std::uint8_t* bytes, int count, HexFileIdentity* now) {
    if (row < 1 || count < 0) return Result::WriteFailed;
    // No O_TRUNC, no O_CREAT: the file keeps its length and is never made
    // anew; no link is followed; non-blocking so a FIFO put in its place
    // cannot hang us before fstat turns it away.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return errno == ENXIO ? Result::NotRegular : Result::CannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Result::CannotOpen;
    if (!S_ISREG(st.st_mode)) return Result::NotRegular;
    if (!(identityOf(st) == loaded)) return Result::Changed;

    const std::int64_t offset = HexaDocument::rowOffset(row);
    const std::int64_t size = static_cast<std::int64_t>(st.st_size);
    if (offset >= size) return Result::Changed;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>({count, HexaDocument::kRowBytes, size - offset}));
    ssize_t wrote;
    do {
        wrote = ::pwrite(fd.get(), bytes, n, static_cast<off_t>(offset));
    } while (wrote < 0 && errno == EINTR);
    if (wrote < 0 || static_cast<std::size_t>(wrote) != n) return Result::WriteFailed;
    if (now) {
        struct stat after {};
        if (::fstat(fd.get(), &after) != 0) return Result::WriteFailed;
        *now = identityOf(after);
    }
    return Result::Written;
}

}  // namespace hexview
