#include "platform/search/SearchWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/search/ContentTypes.h"
#include "platform/search/DocumentCreator.h"
#include "platform/search/QueryEvaluator.h"
#include "platform/system/FileSystemPlace.h"
#include "platform/system/FolderItem.h"
#include "platform/system/UniqueFd.h"

namespace platform {

namespace {

// How much of a file its type is judged from, and how much of a text
// document is searched: a search over a whole home folder must not read
// every byte of every log.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kContentBytes = 1 << 20;
constexpr off_t kMaxHiddenFile = 1 << 20;

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

std::string joinPath(const std::string& dir, std::string_view name) {
    std::string p;
    p.reserve(dir.size() + 1 + name.size());
    p = dir;
    if (p.empty() || p.back() != '/') p += '/';
    p.append(name);
    return p;
}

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
    size_t got = 0;
    while (got < limit) {
        ssize_t n = ::pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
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
        if (!display_) display_ = folderitem_detail::toDisplayUtf8(n);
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

    const struct statx* stat() {
        if (!statTried_) {
            statTried_ = true;
            constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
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
    std::string path;
    std::uint32_t nameAt = 0;  // where the last component begins in `path`
    std::uint32_t root = 0;
};

struct Root {
    std::string path;
    UniqueFd fd;
    FileSystemPlace place;

    // Whether the folder open at `fd` lies on the root's mount: a folder of
    // the same file system bound there is a mount of its own all the same.
    bool holds(int fd) const {
        FileSystemPlace here;
        return FileSystemPlace::of(fd, "", AT_EMPTY_PATH, here) && here.sameAs(place);
    }
};

class Walk {
public:
    Walk(const ParsedQuery& q, const SearchWalkOptions& o)
        : query_(q), options_(o), types_(o.types ? *o.types : ContentTypes::basic()) {}

    std::vector<SearchHit> run() {
        for (const auto& r : options_.roots) {
            if (r.empty() || r.front() != '/') continue;
            Root root;
            // The root itself may be reached through a link (a home folder
            // often is); nothing below it is.
            root.fd.reset(::open(r.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!root.fd || !FileSystemPlace::of(root.fd.get(), "", AT_EMPTY_PATH, root.place)) continue;
            root.path = r.size() > 1 && r.back() == '/' ? r.substr(0, r.find_last_not_of('/') + 1) : r;
            roots_.push_back(std::move(root));
        }
        for (std::uint32_t i = 0; i < roots_.size(); ++i) {
            Pending p;
            p.path = roots_[i].path;
            p.root = i;
            p.nameAt = static_cast<std::uint32_t>(p.path.size());  // no component: the root itself
            stack_.push_back(std::move(p));
        }
        unsigned n = options_.threads;
        if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        hits_.resize(n);
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t) threads.emplace_back([this, t] { work(t); });
        work(0);
        for (auto& t : threads) t.join();

        std::vector<SearchHit> all;
        size_t total = 0;
        for (const auto& h : hits_) total += h.size();
        all.reserve(total);
        for (auto& h : hits_) std::move(h.begin(), h.end(), std::back_inserter(all));
        std::sort(all.begin(), all.end(), [](const SearchHit& a, const SearchHit& b) {
            return folderitem_detail::nameLess(a.path, b.path);
        });
        all.erase(std::unique(all.begin(), all.end(),
                              [](const SearchHit& a, const SearchHit& b) { return a.path == b.path; }),
                  all.end());
        return all;
    }

private:
    bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }

    void work(unsigned index) {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            Pending p;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !stack_.empty() || busy_ == 0; });
                if (stack_.empty()) return;  // nothing waiting and nobody left to add any
                p = std::move(stack_.back());
                stack_.pop_back();
                ++busy_;
            }
            if (!cancelled()) list(p, buffer, hits_[index]);
            {
                std::lock_guard lock(mutex_);
                if (--busy_ == 0 && stack_.empty()) wake_.notify_all();
            }
        }
    }

    UniqueFd open(Pending& p) {
        const Root& root = roots_[p.root];
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        if (p.nameAt >= p.path.size()) return UniqueFd(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (p.parent) {
            UniqueFd fd(::openat(p.parent->fd.get(), p.path.c_str() + p.nameAt, kFlags));
            p.parent.reset();
            return fd;
        }
        // Down from the root, every step refusing links and other mounts.
        UniqueFd cur(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        size_t at = root.path.size() + (root.path == "/" ? 0 : 1);
        while (cur && at < p.path.size()) {
            size_t end = p.path.find('/', at);
            if (end == std::string::npos) end = p.path.size();
            const std::string part = p.path.substr(at, end - at);
            UniqueFd next(::openat(cur.get(), part.c_str(), kFlags));
            if (!next || !root.holds(next.get())) return UniqueFd();
            cur = std::move(next);
            at = end + 1;
        }
        return cur;
    }

    void list(Pending& p, std::vector<char>& buffer, std::vector<SearchHit>& out) {
        UniqueFd fd = open(p);
        if (!fd) return;
        const Root& root = roots_[p.root];
        if (!root.holds(fd.get())) return;  // a mount point: not entered

        // Every name first: the folder's ".hidden" may come last.
        struct Name {
            std::uint32_t at;
            std::uint16_t len;
            unsigned char type;
        };
        std::vector<Name> names;
        std::string arena;
        bool hasHiddenList = false;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<linux_dirent64*>(buffer.data() + off);
                off += d->d_reclen;
                const char* nm = d->d_name;
                if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0'))) continue;
                const size_t len = std::strlen(nm);
                if (len == 7 && std::memcmp(nm, ".hidden", 7) == 0) hasHiddenList = true;
                names.push_back({static_cast<std::uint32_t>(arena.size()), static_cast<std::uint16_t>(len), d->d_type});
                arena.append(nm, len + 1);
            }
        }
        std::vector<std::string> hidden;
        if (hasHiddenList) hidden = readHidden(fd.get());

        std::vector<std::uint32_t> subfolders;
        for (const Name& e : names) {
            const char* nm = arena.data() + e.at;
            const bool invisible =
                nm[0] == '.' || (!hidden.empty() && std::binary_search(hidden.begin(), hidden.end(),
                                                                        std::string_view(nm, e.len)));
            if (invisible && !query_.namesInvisibility) continue;
            WalkFacts facts(fd.get(), nm, e.len, e.type, invisible, types_);
            const bool dir = facts.isDirectory();
            if (QueryEvaluator::matches(query_.root, facts)) out.push_back({joinPath(p.path, {nm, e.len}), dir});
            if (dir) subfolders.push_back(e.at);
        }
        if (subfolders.empty() || cancelled()) return;

        std::shared_ptr<DirHandle> self;
        if (open_.load(std::memory_order_relaxed) < options_.maxOpenFolders)
            self = std::make_shared<DirHandle>(std::move(fd), &open_);
        std::vector<Pending> children;
        children.reserve(subfolders.size());
        for (std::uint32_t at : subfolders) {
            Pending c;
            c.parent = self;
            c.path = joinPath(p.path, arena.data() + at);
            c.nameAt = static_cast<std::uint32_t>(c.path.size() - std::strlen(arena.data() + at));
            c.root = p.root;
            children.push_back(std::move(c));
        }
        std::lock_guard lock(mutex_);
        for (auto& c : children) stack_.push_back(std::move(c));
        wake_.notify_all();
    }

    const ParsedQuery& query_;
    const SearchWalkOptions& options_;
    const ContentTypes& types_;
    std::vector<Root> roots_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> stack_;
    int busy_ = 0;
    std::atomic<int> open_{0};
    std::vector<std::vector<SearchHit>> hits_;
};

}  // namespace

std::vector<SearchHit> SearchWalk::run(const ParsedQuery& query, const SearchWalkOptions& options) {
    return Walk(query, options).run();
}

}  // namespace platform
