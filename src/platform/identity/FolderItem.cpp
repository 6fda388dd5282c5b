#include "platform/identity/FolderItem.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/identity/VisibleName.h"
#include "platform/identity/VolumeList.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/system/Utf8.h"

namespace platform {

namespace {

std::optional<FinderInfoBytes> readFinderInfoXattr(const std::string& path) {
    // Only the attribute itself; the AppleDouble fallback lives with the zip
    // services, which install their reader at start-up. A link carries no
    // user attributes, so lgetxattr never looks through one.
    FinderInfoBytes bytes{};
    ssize_t n = ::lgetxattr(path.c_str(), "user.com.apple.FinderInfo", bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(bytes.size())) return std::nullopt;
    return bytes;
}

std::atomic<FinderInfoReader> g_finderInfoReader{&readFinderInfoXattr};

bool lstatPath(const std::string& path, struct stat& st) { return !path.empty() && ::lstat(path.c_str(), &st) == 0; }

bool statxPath(const std::string& path, unsigned mask, struct statx& stx) {
    return !path.empty() && ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &stx) == 0;
}

FileTime toFileTime(std::int64_t sec, std::uint32_t nsec) {
    return FileTime(std::chrono::seconds(sec) + std::chrono::nanoseconds(nsec));
}

std::optional<FinderInfoBytes> finderInfo(const std::string& path) {
    FinderInfoReader reader = g_finderInfoReader.load();
    return reader ? reader(path) : std::nullopt;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The names listed in a folder's ".hidden" file, sorted for binary search.
// A name holding a newline cannot be listed there, by the file's own format.
std::vector<std::string> readHiddenList(int dirfd) {
    std::vector<std::string> names;
    // Non-blocking: opening a FIFO named ".hidden" for reading would wait for
    // a writer forever and hang every listing of the folder.
    const UniqueFd fd(::openat(dirfd, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return names;
    struct stat st;
    // A hostile or runaway ".hidden" must not cost unbounded memory.
    constexpr off_t kMaxHiddenFile = 4 << 20;
    std::string text;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiddenFile) {
        text.resize(static_cast<size_t>(st.st_size));
        text.resize(readFull(fd.get(), text.data(), text.size()).bytes);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) names.emplace_back(line);
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool inSorted(const std::vector<std::string>& sorted, std::string_view name) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    return it != sorted.end() && *it == name;
}

// The code point at s[i], advancing i past it; -1 (advancing one byte) for a
// byte that starts no character.
long nextCodePoint(std::string_view s, size_t& i) {
    const DecodedUtf8 d = decodeUtf8(s, i);
    if (d.length == 0) {
        ++i;
        return -1;
    }
    i += d.length;
    return static_cast<long>(d.code);
}

long foldCase(long cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;  // Latin-1
    if (cp == 0x178) return 0xFF;                                // Y diaeresis
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
        // Latin Extended-A pairs: upper case at even code points, except the
        // run 0x139..0x148 and 0x179..0x17E where it sits at odd ones.
        bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        bool isUpper = oddUpper ? (cp & 1) : !(cp & 1);
        return isUpper ? cp + 1 : cp;
    }
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;  // Greek
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                 // Cyrillic
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    return cp;
}

}  // namespace

namespace folderItemDetail {

bool nameLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {  // the common case, without decoding
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
            if (x != y) return x < y;
            ++i, ++j;
            continue;
        }
        size_t i0 = i, j0 = j;
        long ca = nextCodePoint(a, i), cb = nextCodePoint(b, j);
        // A stray byte sorts after every character, by its own value.
        long ka = ca < 0 ? 0x110000 + static_cast<unsigned char>(a[i0]) : foldCase(ca);
        long kb = cb < 0 ? 0x110000 + static_cast<unsigned char>(b[j0]) : foldCase(cb);
        if (ka != kb) return ka < kb;
    }
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    return a < b;  // equal but for case: byte order keeps the listing stable
}

std::vector<std::string> hiddenNames(int dirfd) { return readHiddenList(dirfd); }

std::string fourCharCode(const FinderInfoBytes& info, size_t offset) {
    std::string code(reinterpret_cast<const char*>(info.data() + offset), 4);
    if (code == std::string(4, '\0')) return {};
    return code;
}

bool kindFromFinderInfo(unsigned mode, std::string_view name) {
    return !S_ISDIR(mode) && !(S_ISREG(mode) && ((mode & 0111) != 0 || endsWith(name, ".desktop")));
}

std::string kindCode(unsigned mode, std::string_view name, bool volume, const std::optional<FinderInfoBytes>& info) {
    if (S_ISDIR(mode)) return volume ? "disk" : "fold";
    if (!kindFromFinderInfo(mode, name)) return "APPL";
    return info ? fourCharCode(*info, 0) : std::string();
}

namespace {

// The name NSS gives an ID, through the reentrant look-up `lookup` (which
// may ask for a larger buffer), else the ID's decimal digits.
template <typename Entry, typename Id, typename Lookup, typename Name>
std::string accountName(Id id, int sizeKey, Lookup lookup, Name name) {
    const long size = ::sysconf(sizeKey);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 1024);
    Entry entry, *result = nullptr;
    int rc;
    while ((rc = lookup(id, &entry, buf.data(), buf.size(), &result)) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (rc == 0 && result) return name(*result);
    return std::to_string(id);
}

}  // namespace

std::string userName(unsigned uid) {
    return accountName<struct passwd>(static_cast<uid_t>(uid), _SC_GETPW_R_SIZE_MAX, ::getpwuid_r,
                                      [](const struct passwd& p) { return std::string(p.pw_name); });
}

std::string groupName(unsigned gid) {
    return accountName<struct group>(static_cast<gid_t>(gid), _SC_GETGR_R_SIZE_MAX, ::getgrgid_r,
                                     [](const struct group& g) { return std::string(g.gr_name); });
}

std::string toDisplayUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t start = i;
        if (nextCodePoint(bytes, i) < 0) out += "\xEF\xBF\xBD";
        else
            out.append(bytes.data() + start, i - start);
    }
    return out;
}

std::string shellQuote(std::string_view path) {
    bool control = std::any_of(path.begin(), path.end(), [](char ch) {
        unsigned char c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    std::string out;
    if (control) {
        // A backslash before a newline is a line continuation, not a quoted
        // newline, so names with control characters go in single quotes.
        out += '\'';
        for (char c : path) {
            if (c == '\'') out += "'\\''";
            else
                out += c;
        }
        out += '\'';
        return out;
    }
    out.reserve(path.size() + 8);
    for (char ch : path) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Letters, digits and the punctuation no POSIX shell treats specially
        // anywhere in a word pass as they are; bytes above 0x7F too, so UTF-8
        // names stay readable when shown.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                     std::strchr("/._-+:@%,", ch) != nullptr;
        if (!plain) out += '\\';
        out += ch;
    }
    return out;
}

}  // namespace folderItemDetail

FolderItem::FolderItem(std::string absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') return;
    if (absolutePath.find('\0') != std::string::npos) return;
    std::string p;
    p.reserve(absolutePath.size());
    for (char c : absolutePath) {
        if (c == '/' && !p.empty() && p.back() == '/') continue;
        p += c;
    }
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    path_ = std::move(p);
}

std::string FolderItem::name() const {
    if (path_.empty()) return {};
    if (path_ == "/") return "/";
    return path_.substr(path_.rfind('/') + 1);
}

std::string FolderItem::displayName() const { return visibleName(name()); }

std::string FolderItem::shellPath() const { return folderItemDetail::shellQuote(path_); }

FolderItem FolderItem::parent() const {
    if (path_.empty() || path_ == "/") return {};
    size_t slash = path_.rfind('/');
    FolderItem p;
    p.path_ = slash == 0 ? std::string("/") : path_.substr(0, slash);
    return p;
}

std::optional<FolderItem> FolderItem::child(std::string_view childName) const {
    if (path_.empty() || childName.empty() || childName == "." || childName == ".." ||
        childName.find('/') != std::string_view::npos || childName.find('\0') != std::string_view::npos)
        return std::nullopt;
    FolderItem c;
    c.path_.reserve(path_.size() + 1 + childName.size());
    c.path_ = path_;
    if (path_ != "/") c.path_ += '/';
    c.path_.append(childName);
    return c;
}

bool FolderItem::exists() const {
    struct stat st;
    return lstatPath(path_, st);
}

bool FolderItem::isDirectory() const {
    struct stat st;
    return lstatPath(path_, st) && S_ISDIR(st.st_mode);
}

bool FolderItem::isAlias() const {
    struct stat st;
    return lstatPath(path_, st) && S_ISLNK(st.st_mode);
}

bool FolderItem::isVolume() const {
    if (path_.empty()) return false;
    return VolumeList::mounted()->findByMountPoint(path_) != nullptr;
}

std::string FolderItem::macType() const {
    struct stat st;
    if (!lstatPath(path_, st)) return {};
    using namespace folderItemDetail;
    return kindCode(st.st_mode, path_, S_ISDIR(st.st_mode) && isVolume(),
                    kindFromFinderInfo(st.st_mode, path_) ? finderInfo(path_) : std::nullopt);
}

std::string FolderItem::macCreator() const {
    if (path_.empty()) return {};
    auto info = finderInfo(path_);
    return info ? folderItemDetail::fourCharCode(*info, 4) : std::string();
}

std::int64_t FolderItem::length() const {
    struct stat st;
    if (!lstatPath(path_, st) || S_ISDIR(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<FileTime> FolderItem::creationDate() const {
    struct statx stx;
    if (!statxPath(path_, STATX_BTIME, stx) || !(stx.stx_mask & STATX_BTIME)) return std::nullopt;
    return toFileTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
}

std::optional<FileTime> FolderItem::modificationDate() const {
    struct stat st;
    if (!lstatPath(path_, st)) return std::nullopt;
    return toFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
}

bool FolderItem::visible() const {
    if (path_.empty()) return false;
    if (path_ == "/") return true;
    std::string n = name();
    if (n[0] == '.') return false;
    const UniqueFd dirfd(::open(parent().path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirfd) return true;
    return !inSorted(readHiddenList(dirfd.get()), n);
}

bool FolderItem::locked() const {
    struct statx stx;
    if (!statxPath(path_, STATX_BASIC_STATS, stx)) return false;
    return (stx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (stx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

std::uint32_t FolderItem::permissions() const {
    struct stat st;
    if (!lstatPath(path_, st)) return 0;
    return st.st_mode & 07777;
}

std::string FolderItem::owner() const {
    struct stat st;
    if (!lstatPath(path_, st)) return {};
    return folderItemDetail::userName(st.st_uid);
}

std::string FolderItem::group() const {
    struct stat st;
    if (!lstatPath(path_, st)) return {};
    return folderItemDetail::groupName(st.st_gid);
}

bool FolderItem::createDirectory(int* error) const {
    if (path_.empty()) {
        if (error) *error = ENOENT;
        return false;
    }
    if (::mkdir(path_.c_str(), 0777) == 0) return true;
    if (error) *error = errno;
    return false;
}

bool setModificationTime(const std::string& path, FileTime when, int* error) {
    if (path.empty()) {
        if (error) *error = ENOENT;
        return false;
    }
    auto ns = when.time_since_epoch().count();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Floor division so dates before 1970 keep a nanosecond part in range.
    std::int64_t sec = ns / 1000000000;
    std::int64_t rem = ns % 1000000000;
    if (rem < 0) {
        rem += 1000000000;
        --sec;
    }
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(rem);
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (error) *error = errno;
    return false;
}

bool FolderItem::setModificationDate(FileTime when, int* error) const {
    return setModificationTime(path_, when, error);
}

bool FolderItem::removeFile(int* error) const {
    struct stat st;
    if (!lstatPath(path_, st)) {
        if (error) *error = path_.empty() ? ENOENT : errno;
        return false;
    }
    // rmdir refuses a folder that is not empty and a mount point (EBUSY);
    // unlink removes a link itself, never what it points to.
    int rc = S_ISDIR(st.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
    if (rc == 0) return true;
    if (error) *error = errno;
    return false;
}

void FolderItem::setFinderInfoReader(FinderInfoReader reader) {
    g_finderInfoReader.store(reader ? reader : &readFinderInfoXattr);
}

}  // namespace platform
