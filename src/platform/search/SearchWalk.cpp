#include "platform/search/SearchWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/identity/DescriptorPath.h"
#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/FolderItem.h"
#include "platform/search/ContentTypes.h"
#include "platform/search/DocumentCreator.h"
#include "platform/search/QueryEvaluator.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/DescriptorBudget.h"
#include "platform/walking/FolderReader.h"

namespace platform {

namespace {

// How much of a file its type is judged from, and how much of a text
// document is searched: a search over a whole home folder must not read
// every byte of every log.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kContentBytes = 1 << 20;
constexpr off_t kMaxHiddenFile = 1 << 20;

// Opens for reading without following a link, changing the last-use date
// (where allowed) or blocking on a FIFO; only regular files stay open.
UniqueFd openRegular(int dirfd, const char* name) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(dirfd, name, kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(dirfd, name, kFlags);
    UniqueFd f(fd);
    struct stat st;
    if (f && (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))) f.reset();
    return f;
}

std::string readUpTo(int fd, size_t limit) {
    std::string out(limit, '\0');
    out.resize(preadFull(fd, out.data(), limit, 0).bytes);
    return out;
}

std::vector<std::string> readHidden(int dirfd) {
    std::vector<std::string> names;
    UniqueFd f = openRegular(dirfd, ".hidden");
    if (!f) return names;
    struct stat st;
    if (::fstat(f.get(), &st) != 0 || st.st_size > kMaxHiddenFile) return names;
    const std::string text = readUpTo(f.get(), static_cast<size_t>(st.st_size));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.emplace_back(text, start, end - start);
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One entry's facts, each found the first time the query needs it.
class WalkFacts final : public EntryFacts {
public:
    WalkFacts(int dirfd, const char* name, size_t nameLen, unsigned char dtype, bool invisible,
              const ContentTypes& types)
        : dirfd_(dirfd), name_(name), nameLen_(nameLen), dtype_(dtype), invisible_(invisible), types_(types) {}

    std::string_view displayName() override {
        std::string_view n(name_, nameLen_);
        if (isAscii(n)) return n;
        if (!display_) display_ = folderItemDetail::toDisplayUtf8(n);
        return *display_;
    }
    bool invisible() override { return invisible_; }

    std::optional<std::int64_t> fileSize() override {
        if (!isRegular()) return std::nullopt;
        const struct statx* s = stat();
        if (!s) return std::nullopt;
        return static_cast<std::int64_t>(s->stx_size);
    }

    std::optional<std::int64_t> time(QueryAttribute a) override {
        const struct statx* s = stat();
        if (!s) return std::nullopt;
        const struct statx_timestamp* t = nullptr;
        if (a == QueryAttribute::ContentCreationDate) {
            if (!(s->stx_mask & STATX_BTIME)) return std::nullopt;
            t = &s->stx_btime;
        } else if (a == QueryAttribute::LastUsedDate) {
            t = &s->stx_atime;
        } else {
            t = &s->stx_mtime;
        }
        return std::int64_t(t->tv_sec) * 1'000'000'000 + t->tv_nsec;
    }

    std::string_view contentType() override {
        if (uti_) return *uti_;
        if (isDirectory()) {
            std::string_view n(name_, nameLen_);
            const bool app = n.size() >= 4 && n.substr(n.size() - 4) == ".app";
            uti_ = std::string(app ? kUtiApplicationBundle : kUtiFolder);
        } else if (kind() == S_IFLNK) {
            uti_ = std::string(kUtiSymlink);
        } else if (isRegular()) {
            uti_ = ContentTypes::utiForMime(mime());
        } else {
            uti_ = std::string(kUtiItem);
        }
        return *uti_;
    }

    std::string_view creator() override {
        if (creator_) return *creator_;
        creator_.emplace();
        if (isRegular()) {
            const std::string& m = mime();
            if (file_) {
                const struct statx* s = stat();
                *creator_ = DocumentCreator::read(file_.get(), s ? static_cast<long long>(s->stx_size) : 0, m);
            }
        }
        return *creator_;
    }

    std::optional<std::string_view> textContent() override {
        if (!isRegular()) return std::nullopt;
        if (!types_.isText(mime()) || !file_) return std::nullopt;
        if (!text_) text_ = readUpTo(file_.get(), kContentBytes);
        return std::string_view(*text_);
    }

    bool isDirectory() {
        if (dtype_ != DT_UNKNOWN) return dtype_ == DT_DIR;
        return kind() == S_IFDIR;
    }

private:
    unsigned kind() {
        switch (dtype_) {
        case DT_DIR: return S_IFDIR;
        case DT_REG: return S_IFREG;
        case DT_LNK: return S_IFLNK;
        case DT_UNKNOWN: break;
        default: return S_IFIFO;  // any other special file
        }
        const struct statx* s = stat();
        return s ? (s->stx_mode & S_IFMT) : 0;
    }
    bool isRegular() { return kind() == S_IFREG; }

public:
    // The entry as the walk found it in the folder it holds open.
    ItemIdentity identity() {
        const struct statx* s = stat();
        return s ? ItemIdentity::from(*s) : ItemIdentity();
    }

private:
    const struct statx* stat() {
        if (!statTried_) {
            statTried_ = true;
            constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME |
                                       STATX_INO | STATX_MNT_ID;
            if (::statx(dirfd_, name_, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &stx_) == 0) haveStat_ = true;
        }
        return haveStat_ ? &stx_ : nullptr;
    }

    const std::string& mime() {
        if (!mime_) {
            file_ = openRegular(dirfd_, name_);
            std::string head = file_ ? readUpTo(file_.get(), kHeadBytes) : std::string();
            mime_ = types_.mimeType(displayName(), head);
        }
        return *mime_;
    }

    int dirfd_;
    const char* name_;
    size_t nameLen_;
    unsigned char dtype_;
    bool invisible_;
    const ContentTypes& types_;
    bool statTried_ = false, haveStat_ = false;
    struct statx stx_ {};
    std::optional<std::string> display_, mime_, uti_, creator_, text_;
    UniqueFd file_;
};

struct DirHandle {
    UniqueFd fd;
    std::atomic<int>* open;
    DirHandle(UniqueFd f, std::atomic<int>* counter) : fd(std::move(f)), open(counter) { open->fetch_add(1); }
    ~DirHandle() { open->fetch_sub(1); }
};

struct Pending {
    std::shared_ptr<DirHandle> parent;  // null: reopen from the root
    std::string name;                   // opened in `parent`; empty for a root
    std::uint32_t folder = 0;           // its record in the folder table
    std::uint32_t root = 0;
};

struct Root {
    std::string path;
    UniqueFd fd;
    FileSystemPlace place;

    // Whether the folder open at `fd` lies on the root's mount: a folder of
    // the same file system bound there is a mount of its own all the same.
    bool holds(int fd, struct stat& st) const {
        FileSystemPlace here;
        return FileSystemPlace::of(fd, "", AT_EMPTY_PATH, here, &st) && here.sameAs(place);
    }
    bool holds(int fd) const {
        struct stat st;
        return holds(fd, st);
    }
    bool is(const struct stat& st) const { return st.st_dev == dev && st.st_ino == ino; }

    dev_t dev = 0;
    ino_t ino = 0;
};

// One thread's finds: names in an arena of its own until the walk ends.
struct ThreadHits {
    std::vector<SearchResults::Hit> hits;
    std::string names;
};

}  // namespace

// Puts the threads' finds in the order SearchWalk::run promises.
class WalkAssembly {
public:
    using Folder = SearchResults::Folder;
    using Hit = SearchResults::Hit;
    static constexpr std::uint32_t kNone = SearchResults::kNoFolder;

    static SearchResults assemble(std::vector<Folder> folders, std::string names, std::vector<ThreadHits>& found,
                                  size_t rootCount, bool stopped) {
        SearchResults r;
        r.folders_ = std::move(folders);
        r.names_ = std::move(names);
        r.stopped_ = stopped;
        std::vector<Hit> hits;
        size_t total = 0;
        for (const auto& t : found) total += t.hits.size();
        hits.reserve(total);
        for (auto& t : found) {
            const std::uint64_t base = r.names_.size();
            r.names_ += t.names;
            for (Hit h : t.hits) {
                h.name.at += base;
                hits.push_back(h);
            }
            t = ThreadHits();
        }
        r.hits_ = treeOrder(r, hits, rootCount);
        return r;
    }

private:
    // Depth first, each folder's entries by name; a found folder comes
    // before what was found inside it. No recursion: trees may be deeper
    // than a thread's stack.
    static std::vector<Hit> treeOrder(const SearchResults& r, const std::vector<Hit>& hits, size_t rootCount) {
        const size_t nf = r.folders_.size();
        // Folders on the way to a hit, and each one's entries: hits as
        // 2 * index, folders as 2 * index + 1.
        std::vector<char> needed(nf, 0);
        std::vector<std::uint32_t> count(nf + 1, 0);
        for (const Hit& h : hits) {
            ++count[h.folder];
            for (std::uint32_t f = h.folder; f != kNone && !needed[f]; f = r.folders_[f].parent) {
                needed[f] = 1;
                if (r.folders_[f].parent != kNone) ++count[r.folders_[f].parent];
            }
        }
        std::vector<std::uint64_t> start(nf + 1, 0);
        for (size_t f = 0; f < nf; ++f) start[f + 1] = start[f] + count[f];
        std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
        std::vector<std::uint64_t> entries(start[nf]);
        for (size_t i = 0; i < hits.size(); ++i) entries[fill[hits[i].folder]++] = 2 * std::uint64_t(i);
        for (size_t f = 0; f < nf; ++f)
            if (needed[f] && r.folders_[f].parent != kNone)
                entries[fill[r.folders_[f].parent]++] = 2 * std::uint64_t(f) + 1;

        auto nameOf = [&](std::uint64_t e) {
            return e & 1 ? r.text(r.folders_[e >> 1].name) : r.text(hits[e >> 1].name);
        };
        for (size_t f = 0; f < nf; ++f) {
            std::sort(entries.begin() + std::ptrdiff_t(start[f]), entries.begin() + std::ptrdiff_t(start[f + 1]),
                      [&](std::uint64_t a, std::uint64_t b) {
                          const std::string_view x = nameOf(a), y = nameOf(b);
                          if (x == y) return (a & 1) < (b & 1);  // the item before its contents
                          return folderItemDetail::nameLess(x, y);
                      });
        }

        std::vector<Hit> out;
        out.reserve(hits.size());
        std::vector<std::pair<std::uint32_t, std::uint64_t>> stack;  // folder, next entry
        for (std::uint32_t root = 0; root < rootCount; ++root) {
            if (!needed[root]) continue;
            stack.emplace_back(root, start[root]);
            while (!stack.empty()) {
                auto& [folder, next] = stack.back();
                if (next == start[folder + 1]) {
                    stack.pop_back();
                    continue;
                }
                const std::uint64_t e = entries[next++];
                if (e & 1) stack.emplace_back(std::uint32_t(e >> 1), start[e >> 1]);
                else
                    out.push_back(hits[e >> 1]);
            }
        }
        return out;
    }
};

namespace {

class Walk {
public:
    Walk(const ParsedQuery& q, const SearchWalkOptions& o)
        : query_(q), options_(o), types_(o.types ? *o.types : ContentTypes::basic()) {}

    SearchResults run() {
        for (const auto& r : options_.roots) {
            if (r.empty() || r.front() != '/') continue;
            Root root;
            root.path = r.size() > 1 && r.back() == '/' ? r.substr(0, r.find_last_not_of('/') + 1) : r;
            if (root.path.empty()) root.path = "/";
            if (std::any_of(roots_.begin(), roots_.end(), [&](const Root& o) { return o.path == root.path; })) continue;
            // The root itself may be reached through a link (a home folder
            // often is); nothing below it is.
            root.fd.reset(::open(r.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!root.fd || !FileSystemPlace::of(root.fd.get(), "", AT_EMPTY_PATH, root.place, &st)) continue;
            // The same folder named twice (through a link) is one root.
            if (std::any_of(roots_.begin(), roots_.end(), [&](const Root& o) { return o.is(st); })) continue;
            root.dev = st.st_dev;
            root.ino = st.st_ino;
            roots_.push_back(std::move(root));
        }
        for (std::uint32_t i = 0; i < roots_.size(); ++i) {
            // Named as the kernel names the folder opened: a path found again
            // later without following a link leads where the walk went.
            folders_.push_back(
                {SearchResults::kNoFolder, addName(pathOfDescriptor(roots_[i].fd.get()).value_or(roots_[i].path))});
            Pending p;
            p.folder = i;
            p.root = i;
            waiting_.emplace_back().push_back(std::move(p));
        }
        waitingCount_ = roots_.size();
        unsigned n = options_.threads;
        if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        maxOpenFolders_ = options_.maxOpenFolders <= 0 ? 0 : DescriptorBudget::forWalk(options_.maxOpenFolders);
        found_.resize(n);
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t) threads.emplace_back([this, t] { work(t); });
        work(0);
        for (auto& t : threads) t.join();
        return WalkAssembly::assemble(std::move(folders_), std::move(folderNames_), found_, roots_.size(), cancelled());
    }

private:
    bool cancelled() const { return WorkControl::stopped(options_.stop); }

    SearchResults::Name addName(std::string_view name) {
        SearchResults::Name n{folderNames_.size(), static_cast<std::uint32_t>(name.size())};
        folderNames_.append(name);
        return n;
    }

    // Adds this thread's counts to the shared ones.
    struct Counts {
        std::uint64_t examined = 0, found = 0;
        void flush(SearchProgress* p) {
            if (!p) return;
            if (examined) p->examined.fetch_add(examined, std::memory_order_relaxed);
            if (found) p->found.fetch_add(found, std::memory_order_relaxed);
            examined = found = 0;
        }
    };

    void work(unsigned index) {
        FolderReader reader;
        for (;;) {
            Pending p;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return waitingCount_ > 0 || busy_ == 0; });
                if (waitingCount_ == 0) return;  // nothing waiting and nobody left to add any
                // The first root with a folder waiting: the roots are walked
                // in their order (the home folder before the volumes), a
                // later one only by threads the earlier ones leave idle.
                auto& stack = *std::find_if(waiting_.begin(), waiting_.end(), [](const auto& s) { return !s.empty(); });
                p = std::move(stack.back());
                stack.pop_back();
                --waitingCount_;
                ++busy_;
            }
            if (!cancelled()) list(p, reader, found_[index]);
            {
                std::lock_guard lock(mutex_);
                if (--busy_ == 0 && waitingCount_ == 0) wake_.notify_all();
            }
        }
    }

    UniqueFd open(Pending& p) {
        const Root& root = roots_[p.root];
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        if (p.name.empty()) return UniqueFd(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (p.parent) {
            UniqueFd fd(::openat(p.parent->fd.get(), p.name.c_str(), kFlags));
            p.parent.reset();
            return fd;
        }
        // Down from the root, every step refusing links and other
        // mounts; the names on the way come from the folder table.
        std::vector<std::string> parts;
        {
            std::lock_guard lock(mutex_);
            for (std::uint32_t f = p.folder; folders_[f].parent != SearchResults::kNoFolder; f = folders_[f].parent) {
                const auto& n = folders_[f].name;
                parts.emplace_back(folderNames_, n.at, n.length);
            }
        }
        UniqueFd cur(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        for (auto part = parts.rbegin(); cur && part != parts.rend(); ++part) {
            UniqueFd next(::openat(cur.get(), part->c_str(), kFlags));
            if (!next || !root.holds(next.get())) return UniqueFd();
            cur = std::move(next);
        }
        return cur;
    }

    // A folder's names, read whole before any is tested: its ".hidden" may
    // come last.
    struct FolderNames {
        struct Name {
            std::uint32_t at;
            std::uint16_t len;
            unsigned char type;
        };
        std::vector<Name> names;
        std::string arena;  // each name followed by a NUL
        bool hasHiddenList = false;
    };

    void list(Pending& p, FolderReader& reader, ThreadHits& out) {
        UniqueFd fd = open(p);
        if (!fd) return;
        const Root& root = roots_[p.root];
        struct stat st;
        if (!root.holds(fd.get(), st)) return;  // a mount point: not entered
        // Another root inside this one is walked as that root, and only
        // there: a home folder on the system volume is read once.
        if (!p.name.empty() && std::any_of(roots_.begin(), roots_.end(), [&](const Root& o) { return o.is(st); }))
            return;
        FolderNames folder;
        if (!readNames(fd.get(), reader, folder)) return;
        std::vector<std::uint32_t> subfolders = test(p, fd.get(), folder, out);
        if (subfolders.empty() || cancelled()) return;
        handOn(p, std::move(fd), folder, subfolders);
    }

    // False when the walk was stopped meanwhile.
    bool readNames(int fd, FolderReader& reader, FolderNames& folder) {
        reader.start(fd);
        FolderRecord r;
        while (reader.next(r)) {
            // A folder of a million names takes a while to read: a stop is
            // honoured while it is read too.
            if (cancelled()) return false;
            if (r.name == ".hidden") folder.hasHiddenList = true;
            folder.names.push_back(
                {static_cast<std::uint32_t>(folder.arena.size()), static_cast<std::uint16_t>(r.name.size()), r.type});
            folder.arena.append(r.name.data(), r.name.size() + 1);
        }
        return true;
    }

    // Tests the folder's entries against the query; returns where the names
    // of its sub-folders lie in the arena.
    std::vector<std::uint32_t> test(const Pending& p, int fd, const FolderNames& folder, ThreadHits& out) {
        std::vector<std::string> hidden;
        if (folder.hasHiddenList) hidden = readHidden(fd);
        std::vector<std::uint32_t> subfolders;
        Counts counts;
        for (const FolderNames::Name& e : folder.names) {
            // Checked before every entry, not only between folders: one
            // entry may be a megabyte of text to search.
            if (cancelled()) break;
            const char* nm = folder.arena.data() + e.at;
            const bool invisible = nm[0] == '.' || (!hidden.empty() && std::binary_search(hidden.begin(), hidden.end(),
                                                                                          std::string_view(nm, e.len)));
            if (invisible && !query_.namesInvisibility) continue;
            WalkFacts facts(fd, nm, e.len, e.type, invisible, types_);
            const bool dir = facts.isDirectory();
            ++counts.examined;
            if (QueryEvaluator::matches(query_.root, facts)) {
                out.hits.push_back({p.folder, dir, {out.names.size(), e.len}, facts.identity()});
                out.names.append(nm, e.len);
                ++counts.found;
            }
            if (dir) subfolders.push_back(e.at);
            if (counts.examined >= 64) counts.flush(options_.progress);
        }
        counts.flush(options_.progress);
        return subfolders;
    }

    // Puts the sub-folders on the stack for any thread to take, sharing this
    // folder's descriptor while the bound allows.
    void handOn(const Pending& p, UniqueFd fd, const FolderNames& folder,
                const std::vector<std::uint32_t>& subfolders) {
        std::shared_ptr<DirHandle> self;
        if (open_.load(std::memory_order_relaxed) < maxOpenFolders_)
            self = std::make_shared<DirHandle>(std::move(fd), &open_);
        std::lock_guard lock(mutex_);
        for (std::uint32_t at : subfolders) {
            Pending c;
            c.parent = self;
            c.name = folder.arena.data() + at;
            c.folder = static_cast<std::uint32_t>(folders_.size());
            c.root = p.root;
            folders_.push_back({p.folder, addName(c.name)});
            waiting_[p.root].push_back(std::move(c));
        }
        waitingCount_ += subfolders.size();
        wake_.notify_all();
    }

    const ParsedQuery& query_;
    const SearchWalkOptions& options_;
    const ContentTypes& types_;
    std::vector<Root> roots_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Each root's folders waiting, taken from the back: a tree is walked
    // depth first, which keeps few folders open at once.
    std::vector<std::vector<Pending>> waiting_;
    size_t waitingCount_ = 0;
    int busy_ = 0;
    int maxOpenFolders_ = 0;
    std::atomic<int> open_{0};
    // Guarded by mutex_ while the walk runs.
    std::vector<SearchResults::Folder> folders_;
    std::string folderNames_;
    std::vector<ThreadHits> found_;
};

}  // namespace

std::string SearchResults::path(size_t i) const {
    if (i >= hits_.size()) return {};
    std::vector<std::string_view> parts{text(hits_[i].name)};
    size_t length = parts.back().size();
    for (std::uint32_t f = hits_[i].folder; f != kNoFolder; f = folders_[f].parent) {
        parts.push_back(text(folders_[f].name));
        length += parts.back().size() + 1;
    }
    std::string out;
    out.reserve(length);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!out.empty() && out.back() != '/') out += '/';
        out.append(*part);
    }
    return out;
}

std::string_view SearchResults::name(size_t i) const {
    return i < hits_.size() ? text(hits_[i].name) : std::string_view();
}

SearchResults SearchWalk::run(const ParsedQuery& query, const SearchWalkOptions& options) {
    return Walk(query, options).run();
}

}  // namespace platform
