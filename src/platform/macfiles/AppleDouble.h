#pragma once
// The AppleDouble (version 2) companion "._name" that stands beside an item
// for what a Linux file system cannot hold: its resource fork (entry 2) and,
// where user extended attributes are refused, its Finder information
// (entry 9). Entries of other kinds are kept as they are when a companion is
// rewritten.
//
// Everything read from a companion is bounded by the file's size: an entry
// that does not lie within the file makes the companion unreadable, and no
// buffer is sized from a length the file declares.
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AppleDoubleEntry {
    std::uint32_t id = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// An entry for a rewrite: its bytes, or a range of an open file.
struct AppleDoubleSource {
    std::uint32_t id = 0;
    std::string bytes;  // used when fd < 0
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class AppleDouble {
public:
    static constexpr std::uint32_t kMagic = 0x00051607;
    static constexpr std::uint32_t kVersion2 = 0x00020000;
    static constexpr std::uint32_t kResourceFork = 2;
    static constexpr std::uint32_t kFinderInfo = 9;
    static constexpr std::size_t kHeaderLength = 26;
    static constexpr std::size_t kDescriptorLength = 12;
    // More entries than any companion has ever needed; bounds the header read.
    static constexpr std::size_t kMaxEntries = 64;

    // "dir/._name" for "dir/name"; "" when the path has no last component.
    static std::string companionPath(const std::string& ownerPath);

    // The entry table of a companion of fileSize bytes whose first bytes are
    // `head`; std::nullopt when it is not an AppleDouble version 2 header,
    // when the table is cut short, or when an entry lies outside the file.
    static std::optional<std::vector<AppleDoubleEntry>> parse(std::string_view head, std::uint64_t fileSize);

    // Opens a companion for reading (never through a symbolic link). Returns
    // 0, or an errno (EINVAL for a file that is not a well-formed companion).
    int open(const std::string& companion);
    // The same for the companion named `companion` in the folder `dirFd`.
    int openAt(int dirFd, const std::string& companion);
    void close();
    bool isOpen() const { return fd_.valid(); }
    const std::vector<AppleDoubleEntry>& entries() const { return entries_; }
    const AppleDoubleEntry* find(std::uint32_t id) const;
    // Reads up to n bytes of the file at `offset`; the count, or -1 (errno set).
    std::int64_t readAt(std::uint64_t offset, void* dst, std::size_t n) const;

    AppleDouble() = default;
    ~AppleDouble() { close(); }
    AppleDouble(const AppleDouble&) = delete;
    AppleDouble& operator=(const AppleDouble&) = delete;

    // Rewrites the owner's companion: each source takes the place of the entry
    // of its id (or is added), ids in `remove` are dropped, every other entry
    // is copied. The new companion is written beside the old one and renamed
    // over it, so a failure leaves the old one intact. When no entry remains
    // the companion is deleted. Returns no error, or what kept it from being
    // written.
    static SystemError rewriteCompanion(const std::string& ownerPath, const std::vector<AppleDoubleSource>& sources,
                                        const std::vector<std::uint32_t>& remove);
    // The same for the item `ownerName` of the folder `dirFd`, looking no
    // path up: for an item held open. `ownerMode` gives the companion its
    // read rights (0 leaves it readable by its owner alone).
    static SystemError rewriteCompanionAt(int dirFd, const std::string& ownerName, unsigned ownerMode,
                                          const std::vector<AppleDoubleSource>& sources,
                                          const std::vector<std::uint32_t>& remove);

private:
    UniqueFd fd_;
    std::vector<AppleDoubleEntry> entries_;
};

}  // namespace platform
