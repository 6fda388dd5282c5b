#include "platform/system/FolderListing.h"

#include "platform/system/FolderItem.h"
#include "platform/system/UniqueFd.h"

#include <dirent.h>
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

std::vector<std::size_t> FolderListing::readExecuteBits(const FolderItem& folder, std::vector<FolderEntry>& entries) {
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].executeBitUnread) unread.push_back(i);
    std::vector<std::size_t> found;
    if (unread.empty()) return found;
    UniqueFd dirfd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<char> executable(unread.size(), 0);
    if (dirfd) {
        spread(unread.size(), [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                struct stat st;
                executable[k] = ::fstatat(dirfd.get(), entries[unread[k]].name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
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

std::vector<FolderEntry> FolderListing::list(const FolderItem& folder, bool includeInvisible, int* error,
                                             bool readExecuteBits) {
    std::vector<FolderEntry> out;
    if (error) *error = 0;
    if (folder.isNull()) {
        if (error) *error = ENOENT;
        return out;
    }
    // O_NOFOLLOW: a link is never listed through.
    UniqueFd dirfd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirfd) {
        if (error) *error = errno;
        return out;
    }
    std::vector<std::string> hidden;
    if (!includeInvisible) hidden = folderitem_detail::hiddenNames(dirfd.get());
    // readdir works on its own descriptor so ours stays open for fstatat.
    int listFd = ::dup(dirfd.get());
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (error) *error = errno;
        if (listFd >= 0) ::close(listFd);
        return out;
    }
    // Every name in one buffer: one allocation per growth, not per entry.
    std::string arena;
    std::vector<Raw> raws;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        const std::size_t len = std::strlen(n);
        raws.push_back({static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(len), e->d_type});
        arena.append(n, len);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        if (error) *error = readError;
        return out;
    }
    auto view = [&arena](const Raw& r) { return std::string_view(arena.data() + r.offset, r.length); };

    // A "._" companion is hidden only when its owner is listed too; most
    // folders hold none, and then no lookup table is made.
    const bool anyCompanion = std::any_of(raws.begin(), raws.end(), [&arena](const Raw& r) {
        return r.length > 2 && arena[r.offset] == '.' && arena[r.offset + 1] == '_';
    });
    std::vector<std::string_view> byBytes;
    if (anyCompanion) {
        byBytes.reserve(raws.size());
        for (const Raw& r : raws) byBytes.push_back(view(r));
        std::sort(byBytes.begin(), byBytes.end());
    }
    auto listed = [&byBytes](std::string_view n) { return std::binary_search(byBytes.begin(), byBytes.end(), n); };
    auto isHidden = [&hidden](std::string_view n) {
        return !hidden.empty() &&
               std::binary_search(hidden.begin(), hidden.end(), n,
                                  [](std::string_view a, std::string_view b) { return a < b; });
    };

    std::vector<const Raw*> keep;
    keep.reserve(raws.size());
    for (const Raw& r : raws) {
        const std::string_view n = view(r);
        if (anyCompanion && n.size() > 2 && n[0] == '.' && n[1] == '_' && listed(n.substr(2))) continue;
        if (!includeInvisible && (n[0] == '.' || isHidden(n))) continue;
        keep.push_back(&r);
    }
    // Name order. For two ASCII names it is their lower-case bytes, then byte
    // order; those keys are made once, so most comparisons are one memcmp.
    std::string folded(arena.size(), '\0');
    std::vector<bool> ascii(raws.size() ? std::size_t(&raws.back() - &raws.front()) + 1 : 0);
    for (const Raw& r : raws) {
        bool plain = true;
        for (std::uint32_t k = 0; k < r.length; ++k) {
            const unsigned char c = static_cast<unsigned char>(arena[r.offset + k]);
            if (c >= 0x80) plain = false;
            folded[r.offset + k] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        ascii[std::size_t(&r - &raws.front())] = plain;
    }
    std::sort(keep.begin(), keep.end(), [&](const Raw* a, const Raw* b) {
        if (ascii[std::size_t(a - &raws.front())] && ascii[std::size_t(b - &raws.front())]) {
            const std::string_view fa(folded.data() + a->offset, a->length), fb(folded.data() + b->offset, b->length);
            if (fa != fb) return fa < fb;
            return view(*a) < view(*b);
        }
        return folderitem_detail::nameLess(view(*a), view(*b));
    });

    out.resize(keep.size());
    for (std::size_t i = 0; i < keep.size(); ++i) out[i].name.assign(arena.data() + keep[i]->offset, keep[i]->length);
    // The kind is in the record on most file systems; the execute bit never
    // is, so regular files (and records of unknown kind) cost one fstatat
    // relative to the open folder. Those calls are independent, so a big
    // folder spreads them over a few threads.
    auto classify = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            FolderEntry& e = out[i];
            unsigned char type = keep[i]->type;
            bool exec = false;
            if (type == DT_REG && !readExecuteBits) {
                e.executeBitUnread = true;
            } else if (type == DT_UNKNOWN || type == DT_REG) {
                struct stat st;
                if (::fstatat(dirfd.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISDIR(st.st_mode)) type = DT_DIR;
                    else if (S_ISLNK(st.st_mode)) type = DT_LNK;
                    else if (S_ISREG(st.st_mode)) {
                        type = DT_REG;
                        exec = (st.st_mode & 0111) != 0;
                    } else type = DT_UNKNOWN;  // a device, pipe or socket: a plain file to the tree
                }
            }
            e.isDirectory = type == DT_DIR;
            e.isAlias = type == DT_LNK;
            // An application by its execute bit or its ".desktop" name. A type
            // stored in Finder information is not read here: one more call per
            // file would double the cost of listing a big folder.
            e.isApplication = type == DT_REG && (exec || endsWith(e.name, ".desktop"));
        }
    };
    spread(out.size(), classify);
    return out;
}

}  // namespace platform
