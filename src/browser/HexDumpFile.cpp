#include "browser/HexDumpFile.h"

#include "platform/system/ReplacingFile.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr std::size_t kChunk = 1 << 20;

HexDumpFile::Result fail(HexDumpFile::Status s, int error) { return {s, error}; }

} // namespace

HexDumpFile::Result HexDumpFile::save(const std::string& sourcePath, const std::string& targetPath,
                                      HexDumpFormatter::Layout layout) {
    // Non-blocking, so a pipe at the name never hangs the open; no link is followed.
    platform::UniqueFd src(::open(sourcePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!src) return fail(errno == ELOOP ? Status::SourceNotRegular : Status::SourceUnreadable, errno);
    struct stat sst;
    if (::fstat(src.get(), &sst) != 0) return fail(Status::SourceUnreadable, errno);
    if (!S_ISREG(sst.st_mode)) return fail(Status::SourceNotRegular, 0);
    ::fcntl(src.get(), F_SETFL, ::fcntl(src.get(), F_GETFL) & ~O_NONBLOCK);

    const std::size_t slash = targetPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == targetPath.size()) return fail(Status::TargetUnwritable, EINVAL);
    const std::string folder = slash == 0 ? "/" : targetPath.substr(0, slash);
    const std::string name = targetPath.substr(slash + 1);
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(Status::TargetUnwritable, errno);
    struct stat tst;
    if (::fstatat(dir.get(), name.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0 && tst.st_dev == sst.st_dev &&
        tst.st_ino == sst.st_ino)
        return fail(Status::TargetIsSource, 0);

    platform::ReplacingFile out(dir.get(), name);
    if (!out.valid()) return fail(Status::TargetUnwritable, out.error());
    std::vector<unsigned char> buf(kChunk);
    std::string text;
    text.reserve(layout == HexDumpFormatter::Layout::Raw ? 2 * kChunk : 5 * kChunk);
    HexDumpFormatter formatter(layout);
    for (;;) {
        const ssize_t n = ::read(src.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Status::SourceUnreadable, errno);
        }
        if (n == 0) break;
        text.clear();
        formatter.feed(buf.data(), std::size_t(n), text);
        if (!out.write(text.data(), text.size())) return fail(Status::TargetUnwritable, out.error());
    }
    text.clear();
    formatter.finish(text);
    if (!text.empty() && !out.write(text.data(), text.size())) return fail(Status::TargetUnwritable, out.error());
    // A text file like any other the user makes: the usual mode, not the temporary's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    out.setMode(0666 & ~mask);
    // No fsync: a dump can always be made again, and the rename alone keeps
    // an earlier file whole when anything here fails.
    if (!out.commit(false)) return fail(Status::TargetUnwritable, out.error());
    return {};
}
