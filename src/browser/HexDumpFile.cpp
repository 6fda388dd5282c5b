#include "browser/HexDumpFile.h"

#include "platform/system/ProcessUmask.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/ReadingAhead.h"
#include "platform/writing/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace browser {

namespace {

// Bytes read at a time: a raw dump then goes out in writes of 2 MiB, as
// cheap a byte as any larger write, with buffers that stay in the cache.
// The file is read on a thread of its own, a few chunks ahead; this one
// formats and writes. Handing the text itself to a writing thread instead
// made the dump slower: the text then crosses between cores, twice the
// bytes the file's chunks are.
constexpr std::size_t kChunk = 1 << 20;

HexDumpFile::Result fail(HexDumpFile::Status s, platform::SystemError error) { return {s, error}; }

}  // namespace

HexDumpFile::Result HexDumpFile::save(int sourceFd, const platform::ChosenEntry& target,
                                      HexDumpFormatter::Layout layout, platform::WorkControl* control) {
    struct stat sst;
    if (::fstat(sourceFd, &sst) != 0) return fail(Status::SourceUnreadable, errno);
    if (!S_ISREG(sst.st_mode)) return fail(Status::SourceNotRegular, 0);

    const std::string& name = target.name;
    if (!target.folder.valid()) return fail(Status::TargetUnwritable, target.folder.error());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail(Status::TargetUnwritable, EINVAL);
    // The folder the dialog listed, held since: never what its path leads to now.
    const int dir = target.folder.fd();
    struct stat tst;
    if (::fstatat(dir, name.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0 && tst.st_dev == sst.st_dev &&
        tst.st_ino == sst.st_ino)
        return fail(Status::TargetIsSource, 0);
    const bool replacing = target.shown.known();
    // The file to replace, held from here: a USB disk's file system numbers
    // a file afresh once the kernel let go of it, so the number it has
    // while held is the one the exchange checks.
    const platform::UniqueFd replaced(replacing ? ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    const platform::ItemIdentity toReplace = replacing ? platform::ItemIdentity::of(replaced.get()) : target.shown;
    // Found changed before any byte is written: said at once.
    if (replacing ? !replaced || !toReplace.sameItem(target.shown)
                  : ::faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(Status::TargetNotShown, platform::SystemError::Reason::NotShown);

    // Unnamed until it is whole: a dump killed on the way leaves nothing behind.
    platform::ReplacingFile out(
        dir, name, replacing ? platform::ReplacingFile::Mode::Replace : platform::ReplacingFile::Mode::NoReplace,
        platform::ReplacingFile::Temporary::Unnamed);
    if (!out.valid()) return fail(Status::TargetUnwritable, out.error());
    HexDumpFormatter formatter(layout);
    // Where the text's length is known, a disk too full for it says so
    // before any of it is written, and the text goes out faster.
    if (const auto size = formatter.textSize(std::uint64_t(sst.st_size)); size && !out.reserve(*size))
        return fail(Status::TargetUnwritable, out.error());
    ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<char[]> text(
        new char[std::max(HexDumpFormatter::maxFeedText(kChunk), HexDumpFormatter::kMaxFinishText)]);
    if (control) control->setTotal(std::uint64_t(sst.st_size));
    platform::ReadingAhead reader(sourceFd, kChunk);
    for (;;) {
        // The temporary goes with `out`: a stopped dump leaves no trace.
        if (platform::WorkControl::stopped(control)) return fail(Status::Stopped, 0);
        const platform::ReadingAhead::Chunk in = reader.next();
        if (in.error) return fail(Status::SourceUnreadable, in.error);
        const std::size_t length =
            in.size == 0 ? formatter.finish(text.get()) : formatter.feed(in.data, in.size, text.get());
        if (!out.write(text.get(), length)) return fail(Status::TargetUnwritable, out.error());
        if (in.size == 0) break;
        platform::WorkControl::advance(control, in.size);
    }
    // A text file like any other the user makes: the usual mode, not the temporary's 0600.
    out.setMode(0666 & ~platform::processUmask());
    // No fsync: a dump can always be made again, and the rename alone keeps
    // an earlier file whole when anything here fails.
    // Checked again at the very exchange: the file replaced is the one the
    // dialog showed, and a name that was free takes no file put there since.
    const bool committed =
        replacing ? out.commitOver(dev_t(toReplace.dev), ino_t(toReplace.ino), false) : out.commit(false);
    if (!committed) {
        const bool moved = replacing ? out.error() == platform::SystemError::Reason::NotTheFile || out.error() == ENOENT
                                     : out.error() == EEXIST;
        return fail(moved ? Status::TargetNotShown : Status::TargetUnwritable, out.error());
    }
    return {};
}

}  // namespace browser
