/*
 * Opens an item's resource fork for reading by finding the fork entry in its AppleDouble companion
 * and keeping that entry's offset and length. Reads are then clipped to the length and shifted by
 * the offset. A missing companion, or a file that is not a companion, gives an open but empty
 * fork.
 */
#include "platform/macfiles/ResourceForkInput.h"

#include "platform/macfiles/FileManagerCodes.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>

namespace platform {

std::int16_t ResourceForkInput::open(const std::string& ownerPath) {
    close();
    struct stat st;
    // The owner must exist; lstat is used, so a symbolic link counts as existing.
    if (ownerPath.empty() || ::lstat(ownerPath.c_str(), &st) != 0)
        return fm::codeFromErrno(ownerPath.empty() ? ENOENT : errno);
    int err = companion_.open(AppleDouble::companionPath(ownerPath));
    if (err == 0) {
        // A companion without the fork entry leaves offset and length at zero: the fork is open
        // but empty.
        if (const AppleDoubleEntry* e = companion_.find(AppleDouble::kResourceFork)) {
            offset_ = e->offset;
            length_ = static_cast<std::int64_t>(e->length);
        }
    } else if (err != ENOENT && err != EINVAL) {
        // A companion that exists but cannot be read is a failure; a file that
        // merely is not a companion means "no fork".
        return fm::codeFromErrno(err);
    }
    open_ = true;
    return fm::noErr;
}

void ResourceForkInput::close() {
    companion_.close();
    open_ = false;
    offset_ = 0;
    length_ = 0;
}

std::int16_t ResourceForkInput::read(std::int64_t position, void* dst, std::size_t n, std::size_t& moved) {
    moved = 0;
    if (!open_) return fm::paramErr;
    if (position < 0) return fm::posErr;
    // With length 100, position 100 and n 10 give eofErr, while n 0 gives noErr.
    if (position >= length_ || n == 0) return n == 0 ? fm::noErr : fm::eofErr;
    std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), length_ - position));
    std::int64_t r = companion_.readAt(offset_ + static_cast<std::uint64_t>(position), dst, want);
    if (r < 0) return fm::codeFromErrno(errno);
    moved = static_cast<std::size_t>(r);
    return fm::noErr;
}

}  // namespace platform
