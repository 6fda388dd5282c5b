#include "platform/walking/FolderListing.h"

#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldFolder.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderReader.h"

#include <dirent.h>  // DT_* kinds
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

namespace platform {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct Raw {
    std::uint32_t offset;
    std::uint32_t length;
    unsigned char type;  // d_type
    ino_t inode;
};

// Runs fn(from, to) over [0, count) on a few threads when the count is big:
// the calls it makes (one fstatat an entry) are independent.
template <class Fn>
void spread(std::size_t count, Fn fn) {
    constexpr std::size_t kPerThread = 8192;
    const std::size_t hw = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({4, hw, (count + kPerThread - 1) / kPerThread});
    if (threads <= 1) {
        fn(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> pool;
    const std::size_t step = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(fn, std::min(count, t * step), std::min(count, (t + 1) * step));
    fn(std::size_t(0), std::min(count, step));
    for (auto& th : pool) th.join();
}

}  // namespace

std::vector<std::size_t> FolderListing::readExecuteBits(int folderFd, std::vector<FolderEntry>& entries) {
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].executeBitUnread) unread.push_back(i);
    std::vector<std::size_t> found;
    if (unread.empty()) return found;
    std::vector<char> executable(unread.size(), 0);
    const ItemIdentity here = folderFd >= 0 ? ItemIdentity::of(folderFd) : ItemIdentity();
    if (folderFd >= 0) {
        spread(unread.size(), [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                FolderEntry& e = entries[unread[k]];
                struct statx sx {};
                if (::statx(folderFd, e.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_MODE | ItemIdentity::kStatxMask, &sx) != 0)
                    continue;
                executable[k] = S_ISREG(sx.stx_mode) && (sx.stx_mode & 0111) != 0;
                // The same call tells when the file listed was made: kept only
                // when it is that file, not another one put under its name since.
                const ItemIdentity full = ItemIdentity::from(sx, here);
                if (full.sameItem(e.identity)) e.identity = full;
            }
        });
    }
    for (std::size_t k = 0; k < unread.size(); ++k) {
        FolderEntry& e = entries[unread[k]];
        e.executeBitUnread = false;
        if (executable[k] && !e.isApplication) {
            e.isApplication = true;
            found.push_back(unread[k]);
        }
    }
    return found;
}

namespace {

// A folder's records as read: every name in one buffer, one allocation per
// growth rather than per entry.
struct Records {
    std::string arena;
    std::vector<Raw> raws;

    std::string_view name(const Raw& r) const { return std::string_view(arena.data() + r.offset, r.length); }
    std::size_t index(const Raw* r) const { return std::size_t(r - raws.data()); }
};

SystemError readRecords(int dirfd, Records& records, const std::function<void(std::uint64_t)>& reading);

// Opens the folder at `path`, never through a last link, and reads its
// records; why it failed, or no error.
SystemError readFolder(const FolderItem& folder, UniqueFd& dirfd, Records& records) {
    if (folder.isNull()) return ENOENT;
    dirfd.reset(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirfd) return errno;
    return readRecords(dirfd.get(), records, {});
}

// Opens the folder held at `folderFd` for reading (a path-only descriptor
// cannot be read) and reads its records; why it failed, or no error.
SystemError readHeldFolder(int folderFd, UniqueFd& dirfd, Records& records,
                           const std::function<void(std::uint64_t)>& reading) {
    if (folderFd < 0) return EBADF;
    dirfd.reset(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirfd) return errno;
    return readRecords(dirfd.get(), records, reading);
}

// Reads the records of the folder open at `dirfd`; why it failed, or no error.
SystemError readRecords(int dirfd, Records& records, const std::function<void(std::uint64_t)>& reading) {
    constexpr std::size_t kReadTold = 4096;
    FolderReader reader;
    reader.start(dirfd);
    FolderRecord r;
    while (reader.next(r)) {
        records.raws.push_back({static_cast<std::uint32_t>(records.arena.size()),
                                static_cast<std::uint32_t>(r.name.size()), r.type, r.inode});
        records.arena.append(r.name);
        if (reading && records.raws.size() % kReadTold == 0) reading(records.raws.size());
    }
    if (reading) reading(records.raws.size());
    return reader.error();
}

// The records the tree shows: a "._" companion only when its owner is not
// listed, invisible names only when asked for.
std::vector<const Raw*> shownRecords(const Records& records, bool includeInvisible,
                                     const std::vector<std::string>& hidden) {
    // Most folders hold no companion, and then no lookup table is made.
    const bool anyCompanion = std::any_of(records.raws.begin(), records.raws.end(), [&](const Raw& r) {
        return r.length > 2 && records.arena[r.offset] == '.' && records.arena[r.offset + 1] == '_';
    });
    std::vector<std::string_view> byBytes;
    if (anyCompanion) {
        byBytes.reserve(records.raws.size());
        for (const Raw& r : records.raws) byBytes.push_back(records.name(r));
        std::sort(byBytes.begin(), byBytes.end());
    }
    auto listed = [&byBytes](std::string_view n) { return std::binary_search(byBytes.begin(), byBytes.end(), n); };
    auto isHidden = [&hidden](std::string_view n) {
        return !hidden.empty() && std::binary_search(hidden.begin(), hidden.end(), n,
                                                     [](std::string_view a, std::string_view b) { return a < b; });
    };
    std::vector<const Raw*> keep;
    keep.reserve(records.raws.size());
    for (const Raw& r : records.raws) {
        const std::string_view n = records.name(r);
        if (anyCompanion && n.size() > 2 && n[0] == '.' && n[1] == '_' && listed(n.substr(2))) continue;
        if (!includeInvisible && (n[0] == '.' || isHidden(n))) continue;
        keep.push_back(&r);
    }
    return keep;
}

// Name order. For two ASCII names it is their lower-case bytes, then byte
// order; those keys are made once, so most comparisons are one memcmp.
class NameOrder {
public:
    explicit NameOrder(const Records& records)
        : records_(records), folded_(records.arena.size(), '\0'), ascii_(records.raws.size()) {
        for (const Raw& r : records.raws) {
            bool plain = true;
            for (std::uint32_t k = 0; k < r.length; ++k) {
                const unsigned char c = static_cast<unsigned char>(records.arena[r.offset + k]);
                if (c >= 0x80) plain = false;
                folded_[r.offset + k] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            }
            ascii_[records.index(&r)] = plain;
        }
    }
    bool operator()(const Raw* a, const Raw* b) const {
        if (ascii_[records_.index(a)] && ascii_[records_.index(b)]) {
            const std::string_view fa(folded_.data() + a->offset, a->length), fb(folded_.data() + b->offset, b->length);
            if (fa != fb) return fa < fb;
        }
        return folderItemDetail::nameLess(records_.name(*a), records_.name(*b));
    }

private:
    const Records& records_;
    std::string folded_;
    std::vector<bool> ascii_;
};

// The kind is in the record on most file systems; the execute bit never is,
// so regular files (and records of unknown kind) cost one fstatat relative to
// the open folder, unless their execute bit is left for later.
void classify(int dirfd, FolderEntry& e, unsigned char type, bool readExecuteBits, bool recordsTellInodes,
              const ItemIdentity& here) {
    bool exec = false;
    // A folder may be another volume mounted there, whose root the record
    // does not tell: it is examined itself, as is every entry where the
    // records do not tell the inodes.
    if (type == DT_DIR || type == DT_UNKNOWN || !recordsTellInodes) {
        if (const ItemIdentity own = ItemIdentity::at(dirfd, e.name.c_str(), here); own.known()) e.identity = own;
    }
    if (type == DT_REG && !readExecuteBits) {
        e.executeBitUnread = true;
    } else if (type == DT_UNKNOWN || type == DT_REG) {
        struct stat st;
        if (::fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) type = DT_DIR;
            else if (S_ISLNK(st.st_mode))
                type = DT_LNK;
            else if (S_ISREG(st.st_mode)) {
                type = DT_REG;
                exec = (st.st_mode & 0111) != 0;
            } else
                type = DT_UNKNOWN;  // a device, pipe or socket: a plain file to the tree
        }
    }
    e.isDirectory = type == DT_DIR;
    e.isAlias = type == DT_LNK;
    // An application by its execute bit or its ".desktop" name. A type
    // stored in Finder information is not read here: one more call per file
    // would double the cost of listing a big folder.
    e.isApplication = type == DT_REG && (exec || endsWith(e.name, ".desktop"));
}

}  // namespace

namespace {

// Whether the folder's records carry the inodes its entries have: not on
// a file system through FUSE that numbers its inodes itself (exFAT and NTFS
// USB disks as they mount, sshfs), whose records all say "unknown". One
// entry tells, a regular file or a link where there is one, since a folder
// may be a mount point, whose root has another inode than its record.
bool recordsTellInodes(int dirfd, const Records& records, const std::vector<const Raw*>& keep) {
    const Raw* probe = nullptr;
    for (const Raw* r : keep)
        if (r->type != DT_DIR && r->type != DT_UNKNOWN) {
            probe = r;
            break;
        }
    if (!probe) return true;  // every entry is examined anyway
    const ItemIdentity found =
        ItemIdentity::at(dirfd, std::string(records.name(*probe)).c_str(), ItemIdentity::of(dirfd));
    // An entry removed or replaced in between only costs this listing a
    // call an entry.
    return !found.known() || found.ino == std::uint64_t(probe->inode);
}

// The entries of `keep` from `from` to `to`, classified.
std::vector<FolderEntry> entriesOf(int dirfd, const Records& records, const std::vector<const Raw*>& keep,
                                   std::size_t from, std::size_t to, const ItemIdentity& here, bool readExecuteBits,
                                   bool inodesTold) {
    // A file system that numbers its items afresh may put other numbers in
    // the records than the items have: each entry is examined.
    inodesTold = inodesTold && here.inoKept;
    std::vector<FolderEntry> out(to - from);
    for (std::size_t i = from; i < to; ++i) {
        out[i - from].name.assign(records.name(*keep[i]));
        out[i - from].identity = {here.dev, std::uint64_t(keep[i]->inode), here.mountId};
    }
    // One fstatat an entry at most, each independent of the others: a big
    // folder spreads them over a few threads.
    spread(out.size(), [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i)
            classify(dirfd, out[i], keep[from + i]->type, readExecuteBits, inodesTold, here);
    });
    return out;
}

// Every shown entry of the folder read at `dirfd`, in name order, classified.
std::vector<FolderEntry> entriesInOrder(int dirfd, const Records& records, bool includeInvisible,
                                        const ItemIdentity& here, bool readExecuteBits) {
    std::vector<std::string> hidden;
    if (!includeInvisible) hidden = folderItemDetail::hiddenNames(dirfd);
    std::vector<const Raw*> keep = shownRecords(records, includeInvisible, hidden);
    const NameOrder order(records);
    // The sort copies its comparison: it takes a reference to the keys.
    std::sort(keep.begin(), keep.end(), [&order](const Raw* a, const Raw* b) { return order(a, b); });
    return entriesOf(dirfd, records, keep, 0, keep.size(), here, readExecuteBits,
                     recordsTellInodes(dirfd, records, keep));
}

}  // namespace

std::vector<FolderEntry> FolderListing::list(const FolderItem& folder, bool includeInvisible, SystemError* error,
                                             bool readExecuteBits) {
    std::vector<FolderEntry> out;
    UniqueFd dirfd;
    Records records;
    const SystemError failure = readFolder(folder, dirfd, records);
    if (error) *error = failure;
    if (failure) return out;
    return entriesInOrder(dirfd.get(), records, includeInvisible, ItemIdentity::of(dirfd.get()), readExecuteBits);
}

std::vector<FolderEntry> FolderListing::list(const HeldFolder& folder, bool includeInvisible, SystemError* error,
                                             bool readExecuteBits) {
    std::vector<FolderEntry> out;
    Records records;
    SystemError failure;
    const UniqueFd dirfd = folder.openForListing(failure);
    if (dirfd) failure = readRecords(dirfd.get(), records, {});
    if (error) *error = failure;
    if (failure) return out;
    return entriesInOrder(dirfd.get(), records, includeInvisible, folder.identity(), readExecuteBits);
}

SystemError FolderListing::listInBatches(int folderFd, bool includeInvisible, const Batches& to) {
    UniqueFd dirfd;
    Records records;
    if (const SystemError failure = readHeldFolder(folderFd, dirfd, records, to.reading)) return failure;
    std::vector<std::string> hidden;
    if (!includeInvisible) hidden = folderItemDetail::hiddenNames(dirfd.get());
    std::vector<const Raw*> keep = shownRecords(records, includeInvisible, hidden);
    const NameOrder names(records);
    // The sorts copy their comparison: it takes a reference to the keys.
    auto order = [&names](const Raw* a, const Raw* b) { return names(a, b); };
    const ItemIdentity here = ItemIdentity::of(dirfd.get());
    // The first names picked out in order, which costs a pass over the
    // folder rather than its sort; those after them are sorted once they
    // are on their way.
    const std::size_t first = std::min(keep.size(), std::max<std::size_t>(1, to.firstBatch));
    std::partial_sort(keep.begin(), keep.begin() + std::ptrdiff_t(first), keep.end(), order);
    const bool inodesTold = recordsTellInodes(dirfd.get(), records, keep);
    std::vector<FolderEntry> batch = entriesOf(dirfd.get(), records, keep, 0, first, here, false, inodesTold);
    if (!to.batch(batch, keep.size())) return {};
    std::sort(keep.begin() + std::ptrdiff_t(first), keep.end(), order);
    const std::size_t step = std::max<std::size_t>(1, to.batchSize);
    for (std::size_t from = first; from < keep.size(); from += step) {
        batch =
            entriesOf(dirfd.get(), records, keep, from, std::min(keep.size(), from + step), here, false, inodesTold);
        if (!to.batch(batch, keep.size())) return {};
    }
    return {};
}

}  // namespace platform
