#include "update/ReleaseUnpacker.h"

#include "platform/system/DebugLog.h"
#include "platform/system/UniqueFd.h"
#include "zip/ArchiveStream.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipRecordBytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

namespace update {

namespace {

using platform::UniqueFd;

const char* const kFolderOverFile =
    "Archive entry is a folder but a file exists at the destination already. Won't replace that.";
const char* const kFileOverFolder =
    "Archive entry is a file but a folder exists at the destination already. Won't replace that.";

std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    UniqueFd fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return names;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return names;
    fd.release();  // the stream owns it now
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

UniqueFd openFolder(int parentFd, const std::string& name) {
    return UniqueFd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool isLocked(int folderFd, const std::string& name) {
    struct statx sx {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return false;
    return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// Millions of bytes, as the download window counts them; rounded so that the
// need is never told smaller nor the room larger than they are.
// The hidden folder an unpacking works in: the prefix, then mkdtemp's six characters.
const char* const kStagingPrefix = ".Vantorel-unpack-";
// How long a hidden folder must have been left alone to count as one a
// killed unpacking left.
constexpr time_t kLeftoverAge = 600;

std::string megabytesUp(std::uint64_t bytes) { return std::to_string((bytes + 999999) / 1000000); }
std::string megabytesDown(std::uint64_t bytes) { return std::to_string(bytes / 1000000); }

}  // namespace

ReleaseUnpacker::ReleaseUnpacker(std::string archivePath) : archivePath_(std::move(archivePath)) {
    const std::size_t slash = archivePath_.find_last_of('/');
    root_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : archivePath_.substr(0, slash));
}

ReleaseUnpacker::~ReleaseUnpacker() {
    extractor_.reset();
    removeStaging();
}

ReleaseUnpacker::State ReleaseUnpacker::fail(std::string message) {
    extractor_.reset();
    removeStaging();
    message_ = std::move(message);
    return State::Failed;
}

bool ReleaseUnpacker::Open() {
    if (!archive_.Open(archivePath_, false)) {
        fail("Extraction error : " + archive_.ErrorMessage());
        return false;
    }
    return checkRoom();
}

bool ReleaseUnpacker::Open(int fd) {
    if (!archive_.Open(fd, archivePath_)) {
        fail("Extraction error : " + archive_.ErrorMessage());
        return false;
    }
    return checkRoom();
}

// What the members will take is known from the directory: no member is
// inflated past the size it declares there.
bool ReleaseUnpacker::checkRoom() {
    struct statvfs fs {};
    if (::statvfs(root_.c_str(), &fs) != 0) {
        fail("Extraction error : the folder for the update cannot be read.");
        return false;
    }
    const std::uint64_t block = fs.f_frsize ? fs.f_frsize : 4096;
    needed_ = 0;
    for (std::int32_t i = 1; i <= archive_.EntryCount(); ++i) {
        const std::uint64_t size = archive_.Entry(i)->recordUInt32(zip::record::centralHeaderOffsets::kSize);
        // Each item takes whole blocks, and one more for its name.
        needed_ += (size + block - 1) / block * block + block;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
    if (needed_ <= free) return true;
    fail("Extraction error : the update needs " + megabytesUp(needed_) + " MB to unpack, and the disk has only " +
         megabytesDown(free) + " MB free.");
    return false;
}

ReleaseUnpacker::State ReleaseUnpacker::step() {
    try {
        if (next_ <= archive_.EntryCount()) {
            if (!extractor_) {
                removeLeftovers();
                std::string pattern = root_ + "/" + kStagingPrefix + "XXXXXX";
                if (!::mkdtemp(pattern.data()))
                    return fail("Extraction error : the folder for the update cannot be written.");
                staging_ = pattern;
                extractor_ = std::make_unique<zip::ArchiveExtractor>(archive_, staging_);
            }
            // No destination (a name that leaves the folder, a link on the
            // way) fails with the message Extract gives it.
            const auto entry = archive_.Entry(next_);
            std::string message;
            if (!extractor_->waitFor(next_++, message))
                return fail("Extraction error about " + entry->RawPath() + ". " + message);
            return State::Working;
        }
        extractor_.reset();
        if (!staging_.empty() && !moveIntoPlace()) return fail(message_);
        removeStaging();
        if (!archive_.Close()) return fail("Extraction error : " + archive_.ErrorMessage());
        ::unlink(archivePath_.c_str());
        return State::Done;
    } catch (const std::exception& e) {
        platform::debugLog("ReleaseUnpacker::Step", e.what());
        return fail("Extraction error : Unexpected error (exception)");
    }
}

ReleaseUnpacker::State ReleaseUnpacker::Run() {
    if (!Open()) return State::Failed;
    State s;
    while ((s = step()) == State::Working) {}
    return s;
}

std::string ReleaseUnpacker::unpacked(const std::string& name) const {
    if (std::find(placed_.begin(), placed_.end(), name) == placed_.end()) return {};
    return root_ == "/" ? "/" + name : root_ + "/" + name;
}

// First every item is checked against what stands in the folder, so a
// conflict is refused before anything moved; then files replace files,
// folders are merged into folders, and what is new is moved whole.
bool ReleaseUnpacker::moveIntoPlace() {
    const UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd staged(::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid() || !staged.valid()) {
        message_ = "Extraction error : the folder for the update cannot be written.";
        return false;
    }
    struct stat archive {};
    const auto& stream = archive_.data()->zipStream;
    const bool haveArchive = stream && stream->IsOpen() && ::fstat(stream->fileDescriptor(), &archive) == 0;
    auto isArchive = [&](const struct stat& st) {
        return haveArchive && st.st_dev == archive.st_dev && st.st_ino == archive.st_ino;
    };

    std::function<bool(int, int, const std::string&)> check = [&](int from, int to, const std::string& at) {
        for (const std::string& name : namesIn(from)) {
            struct stat src {
            }, dst{};
            if (::fstatat(from, name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (::fstatat(to, name.c_str(), &dst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // new: moves whole
            const std::string path = at + name;
            auto refuse = [&](const char* why) {
                message_ = "Extraction error about " + path + (S_ISDIR(src.st_mode) ? "/" : "") + ". " + why;
                return false;
            };
            if (S_ISDIR(src.st_mode)) {
                if (!S_ISDIR(dst.st_mode)) return refuse(kFolderOverFile);
                const UniqueFd f = openFolder(from, name), t = openFolder(to, name);
                if (!f.valid() || !t.valid()) return refuse("Folder creation failed");
                if (!check(f.get(), t.get(), path + "/")) return false;
            } else {
                if (S_ISDIR(dst.st_mode)) return refuse(kFileOverFolder);
                if (isArchive(dst)) continue;
                if (!S_ISREG(dst.st_mode) && !S_ISLNK(dst.st_mode)) return refuse("Creating destination file failed");
                if (S_ISREG(dst.st_mode) && isLocked(to, name)) return refuse("Destination file is write protected");
            }
        }
        return true;
    };
    std::function<bool(int, int, bool)> move = [&](int from, int to, bool top) {
        for (const std::string& name : namesIn(from)) {
            struct stat src {
            }, dst{};
            if (::fstatat(from, name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool exists = ::fstatat(to, name.c_str(), &dst, AT_SYMLINK_NOFOLLOW) == 0;
            if (exists && S_ISDIR(src.st_mode) && S_ISDIR(dst.st_mode)) {
                const UniqueFd f = openFolder(from, name), t = openFolder(to, name);
                if (!f.valid() || !t.valid() || !move(f.get(), t.get(), false)) return false;
            } else if (exists && isArchive(dst)) {
                continue;  // the archive being read is never written over
            } else if (::renameat2(from, name.c_str(), to, name.c_str(), exists ? 0 : RENAME_NOREPLACE) != 0) {
                message_ = "Extraction error about " + name + ". Creating destination file failed";
                return false;
            }
            if (top) placed_.push_back(name);
        }
        return true;
    };
    return check(staged.get(), root.get(), "") && move(staged.get(), root.get(), true);
}

// An unpacking killed midway leaves its hidden folder: the next one removes
// such folders, named as ours are, the user's own and long untouched.
void ReleaseUnpacker::removeLeftovers() {
    const UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return;
    const std::string prefix = kStagingPrefix;
    const time_t now = ::time(nullptr);
    for (const std::string& name : namesIn(root.get())) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        if (::fstatat(root.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < kLeftoverAge)
            continue;
        std::error_code ec;
        std::filesystem::remove_all(root_ + "/" + name, ec);  // never follows a link out of it
    }
}

void ReleaseUnpacker::removeStaging() {
    if (staging_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(staging_, ec);  // never follows a link out of it
    staging_.clear();
}

}  // namespace update
