/*
 * Reads and rewrites the AppleDouble version 2 companion that sits beside an item. parse checks
 * the magic, the version and the entry table against the file's size. openAt reads at most the
 * header plus 64 descriptors, parses them, and only then keeps the descriptor and entries that
 * find and readAt use. rewriteCompanionAt opens the old companion the same way and plans the new
 * entry list. It lays out offsets, writes the header and each entry's bytes into an unnamed
 * ReplacingFile, and commits it. When no entry remains it unlinks the companion instead.
 */
#include "platform/macfiles/AppleDouble.h"

#include "platform/system/ByteOrder.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/FdCopy.h"
#include "platform/writing/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

using bytes::appendBe16;
using bytes::appendBe32;
using bytes::be16;
using bytes::be32;

// `length` bytes at `offset` of `from` to the end of `to`; a source that
// ends early is an error, never a silent cut.
SystemError copyRange(int from, std::uint64_t offset, std::uint64_t length, int to) {
    // The source range is read at its offset and appended at the destination's current position,
    // so calls made in turn place entries one after another.
    return copyBytes(from, static_cast<std::int64_t>(offset), to, kAtFilePosition, length).error;
}

std::string dirOf(const std::string& path) {
    auto slash = path.rfind('/');
    // "name" gives ".", "/name" gives "/" and "a/b" gives "a".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string AppleDouble::companionPath(const std::string& ownerPath) {
    std::string p = ownerPath;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "/" || name == "." || name == "..") return {};
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return dir + "._" + name;
}

std::optional<std::vector<AppleDoubleEntry>> AppleDouble::parse(std::string_view head, std::uint64_t fileSize) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    if (head.size() < kHeaderLength || fileSize < kHeaderLength) return std::nullopt;
    if (be32(p) != kMagic || be32(p + 4) != kVersion2) return std::nullopt;
    // The entry count follows the magic, the version and 16 filler bytes.
    std::size_t count = be16(p + 24);
    if (count > kMaxEntries) return std::nullopt;
    // Widened to 64 bits; two entries need 26 + 2*12 = 50 bytes in both head and file.
    std::uint64_t tableEnd = kHeaderLength + std::uint64_t(count) * kDescriptorLength;
    if (tableEnd > head.size() || tableEnd > fileSize) return std::nullopt;
    std::vector<AppleDoubleEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = p + kHeaderLength + i * kDescriptorLength;
        AppleDoubleEntry en{be32(e), be32(e + 4), be32(e + 8)};
        // 64-bit sums: offset + length cannot wrap here.
        if (en.offset > fileSize || en.length > fileSize - en.offset) return std::nullopt;
        entries.push_back(en);
    }
    return entries;
}

int AppleDouble::open(const std::string& companion) { return openAt(AT_FDCWD, companion); }

int AppleDouble::openAt(int dirFd, const std::string& companion) {
    close();
    // O_NONBLOCK keeps the open from waiting on a FIFO under that name, and the type check below
    // then rejects the FIFO.
    UniqueFd fd(::openat(dirFd, companion.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // 26 + 64*12 = 794 bytes at most; a shorter file gives fewer bytes, and parse checks that the
    // table fits.
    std::string head(kHeaderLength + kMaxEntries * kDescriptorLength, '\0');
    const FdTransfer r = preadFull(fd.get(), head.data(), head.size(), 0);
    if (!r.ok()) return r.error;
    head.resize(r.bytes);
    auto parsed = parse(head, static_cast<std::uint64_t>(st.st_size));
    if (!parsed) return EINVAL;
    // State changes only on success; because close() runs first, any failure leaves the object
    // closed.
    fd_ = std::move(fd);
    entries_ = std::move(*parsed);
    return 0;
}

void AppleDouble::close() {
    fd_.reset();
    entries_.clear();
}

const AppleDoubleEntry* AppleDouble::find(std::uint32_t id) const {
    for (const auto& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

std::int64_t AppleDouble::readAt(std::uint64_t offset, void* dst, std::size_t n) const {
    if (!fd_) {
        errno = EBADF;
        return -1;
    }
    const FdTransfer r = preadFull(fd_.get(), dst, n, static_cast<off_t>(offset));
    return r.ok() ? static_cast<std::int64_t>(r.bytes) : -1;
}

SystemError AppleDouble::rewriteCompanion(const std::string& ownerPath, const std::vector<AppleDoubleSource>& sources,
                                          const std::vector<std::uint32_t>& remove) {
    std::string owner = ownerPath;
    while (owner.size() > 1 && owner.back() == '/') owner.pop_back();
    if (companionPath(owner).empty()) return EINVAL;
    UniqueFd dir(::open(dirOf(owner).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    struct stat ownerSt;
    // When lstat fails the mode is 0, which leaves the new companion readable by its owner alone.
    const unsigned ownerMode = ::lstat(owner.c_str(), &ownerSt) == 0 ? ownerSt.st_mode : 0;
    return rewriteCompanionAt(dir.get(), lastOf(owner), ownerMode, sources, remove);
}

SystemError AppleDouble::rewriteCompanionAt(int dirFd, const std::string& ownerName, unsigned ownerMode,
                                            const std::vector<AppleDoubleSource>& sources,
                                            const std::vector<std::uint32_t>& remove) {
    // The owner must be a single component of dirFd's folder.
    if (ownerName.empty() || ownerName == "." || ownerName == ".." || ownerName.find('/') != std::string::npos)
        return EINVAL;
    const std::string companion = "._" + ownerName;

    // What the new companion holds, in table order: Finder information first
    // and the resource fork second (the layout every reader accepts), others after.
    struct Planned {
        std::uint32_t id;
        const AppleDoubleSource* src;
        AppleDoubleEntry old;
    };
    std::vector<Planned> plan;
    AppleDouble old;
    int openErr = old.openAt(dirFd, companion);
    // A file of that name that is no companion belongs to someone: never replace it.
    if (openErr == EINVAL) return EEXIST;
    if (openErr != 0 && openErr != ENOENT) return openErr;
    auto removed = [&](std::uint32_t id) { return std::find(remove.begin(), remove.end(), id) != remove.end(); };
    auto replaced = [&](std::uint32_t id) -> const AppleDoubleSource* {
        for (const auto& s : sources)
            if (s.id == id) return &s;
        return nullptr;
    };
    if (old.isOpen()) {
        for (const auto& e : old.entries()) {
            if (removed(e.id) || replaced(e.id)) continue;
            // Old entries that repeat an id are kept once, as their first occurrence.
            bool dup = std::any_of(plan.begin(), plan.end(), [&](const Planned& p) { return p.id == e.id; });
            if (!dup) plan.push_back({e.id, nullptr, e});
        }
    }
    for (const auto& s : sources)
        if (!removed(s.id)) plan.push_back({s.id, &s, {}});
    auto rank = [](std::uint32_t id) { return id == kFinderInfo ? 0 : id == kResourceFork ? 1 : 2; };
    // The sort is stable, so entries of the same rank keep their order.
    std::stable_sort(plan.begin(), plan.end(),
                     [&](const Planned& a, const Planned& b) { return rank(a.id) < rank(b.id); });

    if (plan.empty()) {
        old.close();
        // The old companion is closed before the unlink; a companion already gone counts as
        // success.
        if (::unlinkat(dirFd, companion.c_str(), 0) != 0 && errno != ENOENT) return errno;
        return 0;
    }

    auto lengthOf = [](const Planned& p) -> std::uint64_t {
        if (!p.src) return p.old.length;
        return p.src->fd >= 0 ? p.src->length : p.src->bytes.size();
    };
    // Data order: everything but the fork first, the fork last, so the fork is
    // the one entry that may grow without moving others in a later rewrite.
    std::vector<std::size_t> dataOrder;
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].id != kResourceFork) dataOrder.push_back(i);
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].id == kResourceFork) dataOrder.push_back(i);

    std::vector<std::uint64_t> offsets(plan.size());
    // Data starts after the header and table: with two entries at 26 + 24 = 50, a 32-byte entry
    // takes 50..81 and the fork starts at 82.
    std::uint64_t pos = kHeaderLength + plan.size() * kDescriptorLength;
    for (std::size_t i : dataOrder) {
        offsets[i] = pos;
        pos += lengthOf(plan[i]);
    }
    if (pos > 0xFFFFFFFFull) return EFBIG;  // the format's offsets are 32-bit

    std::string header;
    appendBe32(header, kMagic);
    appendBe32(header, kVersion2);
    // The 16 filler bytes put the count at byte 24, where parse reads it.
    header.append(16, '\0');
    appendBe16(header, static_cast<std::uint16_t>(plan.size()));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        appendBe32(header, plan[i].id);
        appendBe32(header, static_cast<std::uint32_t>(offsets[i]));
        appendBe32(header, static_cast<std::uint32_t>(lengthOf(plan[i])));
    }

    // Unnamed until it takes the companion's name: a write killed on the way
    // leaves nothing beside the item.
    ReplacingFile out(dirFd, companion, ReplacingFile::Mode::Replace, ReplacingFile::Temporary::Unnamed);
    if (!out.valid()) return out.error();
    SystemError err = out.write(header.data(), header.size()) ? SystemError() : out.error();
    for (std::size_t k = 0; !err && k < dataOrder.size(); ++k) {
        const Planned& p = plan[dataOrder[k]];
        // Kept entries are copied from the old companion, which stays open until every copy is
        // done.
        if (!p.src) err = copyRange(old.fd_.get(), p.old.offset, p.old.length, out.fd());
        else if (p.src->fd >= 0)
            err = copyRange(p.src->fd, p.src->offset, p.src->length, out.fd());
        else if (!out.write(p.src->bytes.data(), p.src->bytes.size()))
            err = out.error();
    }
    // The companion is part of the item: readable by whoever may read the owner.
    if (!err && ownerMode != 0 && !out.setMode((ownerMode & 0666) | 0600)) err = out.error();
    // The mode above folds the owner's bits into the companion: an owner of 0755 gives (0755 &
    // 0666) | 0600 = 0644.
    old.close();
    // Nothing takes the companion's name unless every write and the mode change succeeded.
    if (!err && !out.commit()) err = out.error();
    return err;
}

}  // namespace platform
