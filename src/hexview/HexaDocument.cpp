/*
 * Opens a held item as a read-only regular file and serves its bytes by 16-byte row from a
 * least-recently-used cache of 64 KiB pages filled with pread. open checks the item's status, then
 * regularFile checks the opened descriptor with fstat and records its device, inode, size and
 * mtime as the identity. Reads never go past that recorded size. After a write-back, rowWritten
 * drops the page that holds the row and takes the new identity.
 */
#include "hexview/HexaDocument.h"

#include "platform/identity/HeldItem.h"
#include "platform/system/FdIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hexview {

std::unique_ptr<HexaDocument> HexaDocument::open(const platform::HeldItem& held, OpenError* error) {
    struct stat st {};
    if (!held.status(st)) {
        if (error) *error = OpenError::CannotOpen;
        return nullptr;
    }
    // A folder or a volume shows nothing; a device or a pipe is never opened.
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = OpenError::NotRegular;
        return nullptr;
    }
    platform::SystemError err;
    return regularFile(held.item().path(), held.open(err), error);
}

std::unique_ptr<HexaDocument> HexaDocument::regularFile(std::string path, platform::UniqueFd fd, OpenError* error) {
    auto fail = [&](OpenError e) {
        if (error) *error = e;
        return std::unique_ptr<HexaDocument>();
    };
    if (!fd) return fail(OpenError::CannotOpen);
    struct stat st {};
    // The type is checked again on the descriptor itself, because the status read before the open
    // need not describe what was opened.
    if (::fstat(fd.get(), &st) != 0) return fail(OpenError::CannotOpen);
    if (!S_ISREG(st.st_mode)) return fail(OpenError::NotRegular);
    HexFileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtime = st.st_mtim;
    if (error) *error = OpenError::None;
    return std::unique_ptr<HexaDocument>(new HexaDocument(std::move(path), std::move(fd), id));
}

HexaDocument::HexaDocument(std::string path, platform::UniqueFd fd, const HexFileIdentity& id)
    : path_(std::move(path)), fd_(std::move(fd)), identity_(id) {}

const HexaDocument::Page& HexaDocument::page(std::int64_t index) const {
    // Each call ticks clock_ and stamps the page it uses, so the smallest lastUse marks the page
    // used longest ago.
    ++clock_;
    for (Page& p : pages_) {
        if (p.index == index) {
            p.lastUse = clock_;
            return p;
        }
    }
    Page* slot;
    if (pages_.size() < kMaxPages) {
        pages_.emplace_back();
        slot = &pages_.back();
    } else {
        // Once kMaxPages are held, the page used longest ago is reused in place. The returned
        // reference lasts only until the next call, because growing the vector can move every page
        // and eviction overwrites one.
        slot = &*std::min_element(pages_.begin(), pages_.end(),
                                  [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
    }
    slot->index = index;
    slot->lastUse = clock_;
    const std::int64_t start = index * static_cast<std::int64_t>(kPageBytes);
    // Never read past the length the file had when it was shown: the grids
    // were laid out for that length.
    const std::int64_t want = std::min<std::int64_t>(kPageBytes, std::max<std::int64_t>(0, identity_.size - start));
    // For a 70,000-byte file, page 1 starts at 65,536 and wants 4,464 bytes, and a page past the
    // end wants 0.
    slot->bytes.resize(static_cast<std::size_t>(want));
    // The buffer then shrinks to the count preadFull reports, so a short read leaves fewer bytes
    // in the page, not stale ones.
    slot->bytes.resize(
        platform::preadFull(fd_.get(), slot->bytes.data(), slot->bytes.size(), static_cast<off_t>(start)).bytes);
    return *slot;
}

int HexaDocument::readRow(std::int64_t row, std::uint8_t out[kRowBytes]) const {
    if (row < 1 || row > rowCount()) return 0;
    const std::int64_t offset = rowOffset(row);
    // 64 KiB is a multiple of 16, so a row never straddles two pages.
    const Page& p = page(offset / static_cast<std::int64_t>(kPageBytes));
    const auto within = static_cast<std::size_t>(offset % static_cast<std::int64_t>(kPageBytes));
    // A page that came up short of the recorded size ends before this row, and the row then reads
    // as empty.
    if (within >= p.bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(kRowBytes, p.bytes.size() - within);
    std::memcpy(out, p.bytes.data() + within, n);
    return static_cast<int>(n);
}

void HexaDocument::rowWritten(std::int64_t row, const HexFileIdentity& now) {
    const std::int64_t index = rowOffset(row) / static_cast<std::int64_t>(kPageBytes);
    // Only the page that holds the row is dropped, so the next readRow of it reads the file again.
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.index == index; }),
                 pages_.end());
    // A new size in the identity also changes rowCount.
    identity_ = now;
}

}  // namespace hexview
