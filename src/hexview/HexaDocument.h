#pragma once
// The bytes of one regular file, read on demand by pages with pread into a
// small cache, so a file of any length opens at once and stays in bounded
// memory. The view's grids are windows onto it: they ask for the rows they
// paint and nothing else.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/UniqueFd.h"

namespace platform {
class HeldItem;
}

namespace hexview {

// What makes a file the one that was loaded: a write-back goes ahead only
// while all of these still hold.
struct HexFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::timespec mtime{};
    friend bool operator==(const HexFileIdentity& a, const HexFileIdentity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
               a.mtime.tv_nsec == b.mtime.tv_nsec;
    }
};

class HexaDocument {
public:
    static constexpr int kRowBytes = 16;
    static constexpr std::size_t kPageBytes = 64 * 1024;
    static constexpr std::size_t kMaxPages = 32;  // 2 MiB held at most

    enum class OpenError { None, CannotOpen, NotRegular };

    // Opens the item `held` holds, read-only through its hold (whatever its
    // name leads to now is never opened), and only when it is a regular
    // file: a FIFO or a device never blocks or feeds the view. nullptr when
    // it cannot be shown.
    static std::unique_ptr<HexaDocument> open(const platform::HeldItem& held, OpenError* error = nullptr);

    const std::string& path() const { return path_; }
    // The file shown, held read-only from the load on: a write-back goes to
    // this very file, wherever it has been moved meanwhile.
    int descriptor() const { return fd_.get(); }
    const HexFileIdentity& identity() const { return identity_; }
    std::int64_t size() const { return identity_.size; }
    // One row a 16 bytes, the last one partial: none for an empty file.
    std::int64_t rowCount() const { return (identity_.size + kRowBytes - 1) / kRowBytes; }
    // Offset of the first byte of row `row` (rows from 1).
    static std::int64_t rowOffset(std::int64_t row) { return (row - 1) * kRowBytes; }

    // Copies row `row` (1 to rowCount) into `out` and answers how many bytes
    // it holds: 16, fewer on the last row, or fewer when the file shrank or
    // a read failed under us (the missing cells then show empty). 0 for a
    // row outside the file.
    int readRow(std::int64_t row, std::uint8_t out[kRowBytes]) const;

    // After a write-back through another open of the file: forget what the cache
    // holds of that row and take the file's new identity, so the grids show
    // what the file now holds and a later write-back is checked against it.
    void rowWritten(std::int64_t row, const HexFileIdentity& now);

    std::size_t cachedPages() const { return pages_.size(); }

private:
    HexaDocument(std::string path, platform::UniqueFd fd, const HexFileIdentity& id);
    // Keeps `fd` when it is a regular file.
    static std::unique_ptr<HexaDocument> regularFile(std::string path, platform::UniqueFd fd, OpenError* error);
    struct Page {
        std::int64_t index = -1;
        std::uint64_t lastUse = 0;
        std::vector<std::uint8_t> bytes;  // as many as could be read
    };
    const Page& page(std::int64_t index) const;

    std::string path_;
    platform::UniqueFd fd_;
    HexFileIdentity identity_;
    mutable std::vector<Page> pages_;
    mutable std::uint64_t clock_ = 0;
};

}  // namespace hexview
