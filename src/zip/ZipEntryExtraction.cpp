// Putting one entry on disk below a root folder. Every step works relative to
// descriptors: the root is opened once, each folder on the way is opened
// without following a link, and the file is written under a temporary name
// in its folder and renamed over its name only when the entry has fully
// succeeded. A failed entry therefore leaves what stood there before whole,
// and no entry can reach above the root or through a link, even when the
// tree changes while it is extracted.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/identity/FolderItem.h"
#include "platform/identity/RootedFolderOpener.h"
#include "platform/macfiles/FileManagerCodes.h"
#include "platform/system/ProcessUmask.h"
#include "platform/system/RuntimeExceptions.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/DescriptorBudget.h"
#include "platform/writing/FdCopy.h"
#include "platform/writing/NewFile.h"
#include "platform/writing/ReplacingFile.h"
#include "zip/ArchiveStream.h"
#include "zip/ExtractionFolders.h"
#include "zip/FailureDetail.h"
#include "zip/FileWriter.h"
#include "zip/MacFileInformation.h"
#include "zip/PreparedEntryFile.h"
#include "zip/RsrcForkWriter.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"

namespace zip {

namespace {

using platform::RootedFolderOpener;
using platform::UniqueFd;

const char* const kFolderOverFile =
    "Archive entry is a folder but a file exists at the destination already. Won't replace that.";
const char* const kFileOverFolder =
    "Archive entry is a file but a folder exists at the destination already. Won't replace that.";

// Trailing slashes dropped, so that "/x/" and "/x" compare equal.
std::string normalised(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The immutable attribute stands for the Macintosh "locked" flag.
bool isLockedAt(int folderFd, const std::string& name) {
    struct statx sx {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return false;
    return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

void noteArchive(ExtractionFolders& ex, const ZipArchiveData& d) {
    struct stat st {};
    if (d.zipStream && d.zipStream->IsOpen() && ::fstat(d.zipStream->fileDescriptor(), &st) == 0) {
        ex.haveArchive = true;
        ex.archiveDevice = st.st_dev;
        ex.archiveInode = st.st_ino;
    }
}

bool setTime(int fd, std::int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::futimens(fd, times) == 0;
}

}  // namespace

std::optional<std::string> ZipEntry::MakeDestination(const std::string& root, bool resolveAliases) {
    lastRoot_ = normalised(root);
    descriptorsRanOut_ = false;
    destPath_.clear();
    destFolders_.clear();
    destName_.clear();
    wayFolders_.clear();
    if (lastRoot_.empty()) return std::nullopt;
    if (path.empty()) return lastRoot_;
    try {
        // The destination is resolved once, where the caller hands it over.
        std::shared_ptr<ExtractionFolders>& ex = d->extraction;
        if (!ex || !ex->folders.valid() || ex->folders.rootPath() != lastRoot_) {
            auto fresh = std::make_shared<ExtractionFolders>();
            if (!fresh->folders.openRoot(lastRoot_, true)) {
                descriptorsRanOut_ = platform::DescriptorBudget::outOfDescriptors(errno);
                return std::nullopt;
            }
            fresh->umask = platform::processUmask();
            noteArchive(*fresh, *d);
            ex = fresh;
        }

        // First the walk on names alone: ".." never leads above the root (at
        // the top it is taken as an empty component), and a final "." names
        // the folder that holds it.
        std::vector<std::string> names;
        names.reserve(path.size());
        for (const std::string& component : path) {
            std::string name = d->decodeFromZip(d->encodeForZip(component));
            if (name.find('\0') != std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
            names.push_back(std::move(name));
        }
        std::vector<std::string> stack;
        bool namesFolder = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            if (name == "..") {
                if (!stack.empty()) stack.pop_back();
            } else if (name == ".") {
                namesFolder = i + 1 == names.size();
            } else if (!name.empty()) {
                stack.push_back(name);
            }
        }
        std::vector<std::string> folders = stack;
        std::string last;
        if (!namesFolder && !folders.empty()) {
            last = folders.back();
            folders.pop_back();
        }

        // Each named step makes its parent folder when missing. The parents
        // on the way to the final folder are all made by opening that one;
        // only a parent that a ".." walked out of is made on its own.
        std::vector<std::string> walk;
        std::size_t shared = 0;  // leading components of `walk` equal to `folders`'s
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            if (name == "..") {
                if (walk.empty()) continue;
                if (shared == walk.size()) --shared;
                walk.pop_back();
                continue;
            }
            if (name.empty() || (name == "." && i + 1 != names.size())) continue;
            if (shared != walk.size()) {
                wayFolders_.push_back(walk);
                if (ex->folders.open(walk, true) < 0) {
                    descriptorsRanOut_ = platform::DescriptorBudget::outOfDescriptors(errno);
                    return std::nullopt;
                }
            }
            if (name == ".") break;
            if (shared == walk.size() && shared < folders.size() && folders[shared] == name) ++shared;
            walk.push_back(name);
        }
        wayFolders_.push_back(folders);
        const int folderFd = ex->folders.open(folders, true);
        if (folderFd < 0) {
            descriptorsRanOut_ = platform::DescriptorBudget::outOfDescriptors(errno);
            return std::nullopt;
        }

        std::string result = lastRoot_;
        for (const auto& f : folders) result += (result.back() == '/' ? "" : "/") + f;
        if (namesFolder) last = ".";
        if (!last.empty()) {
            // Resolving an alias would follow a link out of the destination:
            // such a child is refused instead.
            struct stat st {};
            if (resolveAliases && last != "." && ::fstatat(folderFd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return std::nullopt;
            result += (result.back() == '/' ? "" : "/") + last;
        }
        destPath_ = result;
        destFolders_ = std::move(folders);
        destName_ = last;
        return result;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::MakeDestination", e);
        return std::nullopt;
    }
}

std::optional<std::string> ZipEntry::MakeDestinationChild(const std::optional<std::string>& parent,
                                                          const std::string& part, bool resolveAliases) {
    try {
        if (!parent || parent->empty()) return std::nullopt;
        const std::string name = d->decodeFromZip(d->encodeForZip(part));
        if (name == "..") {
            const std::size_t slash = parent->find_last_of('/');
            if (slash == std::string::npos) return *parent;
            return slash == 0 ? std::string("/") : parent->substr(0, slash);
        }
        if (name.empty()) return *parent;
        if (name.find('\0') != std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
        // The parent is made when missing; it is opened without following a
        // link, since one could lead anywhere.
        platform::RootedFolderOpener opener;
        if (!opener.openRoot(*parent, true)) return std::nullopt;
        struct stat st {};
        if (::lstat(parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        const std::string child = (parent->back() == '/' ? *parent : *parent + "/") + name;
        if (resolveAliases && name != "." && ::fstatat(opener.rootFd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return std::nullopt;
        return child;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::MakeDestinationChild", e);
        return std::nullopt;
    }
}

std::vector<std::string> ZipEntry::plainDestinationNames() const {
    std::vector<std::string> names;
    names.reserve(path.size());
    for (const std::string& component : path) {
        std::string name = d->decodeFromZip(d->encodeForZip(component));
        if (!RootedFolderOpener::isPlainName(name)) return {};
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> ZipEntry::destinationFolders() const {
    std::vector<std::string> out;
    for (const std::vector<std::string>& way : wayFolders_) {
        std::string joined;
        for (const std::string& name : way) {
            joined += (joined.empty() ? "" : "/") + name;
            out.push_back(joined);
        }
    }
    if (IsDirectory() && RootedFolderOpener::isPlainName(destName_)) {
        std::string joined;
        for (const std::string& name : destFolders_) joined += name + "/";
        out.push_back(joined + destName_);
    }
    return out;
}

bool ZipEntry::canExtractPlaced() const {
    return !destPath_.empty() && RootedFolderOpener::isPlainName(destName_) && d->extraction &&
           d->extraction->folders.rootPath() == lastRoot_;
}

bool ZipEntry::isProtectedDestination(const std::string& dest) const {
    const std::string p = normalised(dest);
    if (!lastRoot_.empty() && (p == lastRoot_ || sameFile(p, lastRoot_))) return true;
    if (!d->theFile.empty() && (p == normalised(d->theFile) || sameFile(p, d->theFile))) return true;
    return false;
}

bool ZipEntry::Extract(const std::optional<std::string>& dest) { return Extract(dest, true, true); }

bool ZipEntry::Extract(const std::optional<std::string>& dest, bool) { return Extract(dest, true, true); }

bool ZipEntry::Extract(const std::optional<std::string>& dest, bool decodeMB, bool setExec) {
    try {
        if (!dest || dest->empty()) {
            // The destination could not be made for want of descriptors: say so.
            failPlacing("No destination given", descriptorsRanOut_ ? EMFILE : 0);
            return false;
        }
        descriptorsRanOut_ = false;
        // The destination folder itself and the archive being read are never
        // written over: such an entry is skipped. For the place the last
        // MakeDestination opened this is known without a look at the disk
        // (the archive is recognised by its identity when the file is placed).
        if (placedByMakeDestination(*dest)) {
            if (destName_.empty() || (destName_ == "." && destFolders_.empty())) return true;
        } else if (isProtectedDestination(*dest)) {
            return true;
        }
        return extractInto(*dest, decodeMB, setExec);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::Extract", e);
        errmsg = "Internal error (exception)";
        return false;
    }
}

bool ZipEntry::placedByMakeDestination(const std::string& dest) const {
    return d->extraction && !destPath_.empty() && dest == destPath_ && d->extraction->folders.rootPath() == lastRoot_;
}

bool ZipEntry::extractInto(const std::string& dest, bool decodeMB, bool setExec) {
    const char* const cannotPlace = isFolder ? "Folder creation failed" : "Creating destination file failed";
    if (placedByMakeDestination(dest)) {
        // The place the last MakeDestination opened: its folder is still held.
        const int folderFd = d->extraction->folders.open(destFolders_, false);
        if (folderFd < 0) {
            failPlacing(cannotPlace, errno);
            return false;
        }
        return extractAt(folderFd, destName_, decodeMB, setExec);
    }
    // A destination the caller made: its folder is taken as given, links
    // included, and only the last component is placed safely.
    const std::string p = dest.size() > 1 && dest.back() == '/' ? normalised(dest) : dest;
    const std::size_t slash = p.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid()) {
        failPlacing(cannotPlace, errno);
        return false;
    }
    return extractAt(folderFd.get(), name, decodeMB, setExec);
}

// Path-based steps (the Macintosh information) reach the item through its
// folder's descriptor, never through a path that could have changed.
bool ZipEntry::extractAt(int folderFd, const std::string& name, bool decodeMB, bool setExec) {
    const bool namesFolder = name == ".";
    if (!namesFolder && !RootedFolderOpener::isPlainName(name)) {
        errmsg = isFolder ? "Folder creation failed" : "Creating destination file failed";
        return false;
    }
    if (namesFolder && !isFolder) {
        // The name ends by naming a folder: there is no file to write, and the
        // item it names is never replaced.
        errmsg = kFileOverFolder;
        return false;
    }

    if (isFolder) {
        std::unique_ptr<PreparedEntryFile> folder = prepareFolderAt(folderFd, name, decodeMB, nullptr);
        return folder && commitPrepared(*folder);
    }

    std::unique_ptr<PreparedEntryFile> file = prepareFileAt(folderFd, name, decodeMB, setExec);
    return file && commitPrepared(*file);
}

std::unique_ptr<PreparedEntryFile> ZipEntry::prepareFolderAt(int folderFd, const std::string& name, bool decodeMB,
                                                             bool* made) {
    const bool namesFolder = name == ".";
    const bool created = !namesFolder && ::mkdirat(folderFd, name.c_str(), 0777) == 0;
    if (made) *made = created;
    auto folder = std::make_unique<PreparedEntryFile>();
    folder->isFolder = true;
    folder->name = name;
    folder->dir.reset(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder->dir.valid()) {
        const int err = errno;
        struct stat st {};
        if (platform::DescriptorBudget::outOfDescriptors(err)) {
            // The folder may well be there: only no descriptor was left to open it.
            failPlacing("Folder creation failed", err);
        } else {
            errmsg = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? kFolderOverFile
                                                                                      : "Folder creation failed";
        }
        if (created) ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        if (made) *made = false;
        return nullptr;
    }
    MacBinaryHeaderRef hdr;
    if (!z_unzip(nullptr, nullptr, decodeMB, true, hdr)) {
        // Only a folder made for this entry is taken away again.
        if (created) ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        if (made) *made = false;
        return nullptr;
    }
    folder->header = hdr;
    folder->folder.reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!folder->folder.valid()) {
        failPlacing("Folder creation failed", errno);
        return nullptr;
    }
    std::string type, creator, macName;
    folder->mayRename =
        hdr.has_value() || (extra && extra->GetTypeCreatorName(type, creator, macName) && !macName.empty());
    return folder;
}

std::unique_ptr<PreparedEntryFile> ZipEntry::prepareFileAt(int folderFd, const std::string& name, bool decodeMB,
                                                           bool setExec) {
    const ExtractionFolders* ex = d->extraction.get();
    ExtractionFolders local;
    if (!ex || ex->folders.rootFd() < 0) {
        local.umask = platform::processUmask();
        noteArchive(local, *d);
        ex = &local;
    }
    const mode_t umask = ex->umask;
    const std::int32_t attributes = ExternalFileAttributes();
    const std::int32_t host = OSMadeBy();
    const bool modeFromArchive = attributes < 0 && (host == 0 || host == 3 || host == 7);

    auto file = std::make_unique<PreparedEntryFile>();
    struct stat st {};
    const bool taken = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken) {
        if (S_ISDIR(st.st_mode)) {
            errmsg = kFileOverFolder;
            return nullptr;
        }
        if (ex->isArchive(st)) {  // the archive being read is never written over
            file->isArchive = true;
            return file;
        }
        // A device, pipe or socket at the destination is left alone. A link
        // is replaced by the new file, never followed.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            errmsg = "Creating destination file failed";
            return nullptr;
        }
        if (S_ISREG(st.st_mode) && isLockedAt(folderFd, name)) {
            errmsg = "Destination file is write protected";
            return nullptr;
        }
    }

    file->folder.reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!file->folder.valid()) {
        failPlacing("Creating destination file failed", errno);
        return nullptr;
    }
    file->name = name;
    if (taken) {
        file->out = std::make_unique<platform::ReplacingFile>(file->folder.get(), name);
        if (!file->out->valid()) {
            failPlacing("Creating destination file failed", file->out->error().kernelError());
            return nullptr;
        }
    } else {
        // A named temporary is made in the root, where the next extraction
        // into it looks, rather than in a folder no later one may write to.
        struct stat root {
        }, here{};
        const int rootFd = ex ? ex->folders.rootFd() : -1;
        const bool rootHolds = rootFd >= 0 && ::fstat(rootFd, &root) == 0 && ::fstat(file->folder.get(), &here) == 0 &&
                               root.st_dev == here.st_dev;
        file->fresh = std::make_unique<platform::NewFile>(
            file->folder.get(), name, ex == &local ? nullptr : &d->extraction->swept, rootHolds ? rootFd : -1);
        if (!file->fresh->valid()) {
            failPlacing("Creating destination file failed", file->fresh->error().kernelError());
            return nullptr;
        }
    }
    const int outFd = file->fd();
    const std::string throughFolder = RootedFolderOpener::pathThrough(file->folder.get(), name);
    MacBinaryHeaderRef hdr;
    FileWriter dataOut(FileWriter::Borrowed{outFd});
    if (decodeMB) file->rsrc = std::make_unique<RsrcForkWriter>(file->folder.get(), name);
    // On failure the temporary file and the unfinished fork go; the file
    // and companion that stood at the name stay as they were.
    if (!z_unzip(&dataOut, file->rsrc.get(), decodeMB, false, hdr)) {
        if (file->rsrc && file->rsrc->errorCode() == platform::fm::tmfoErr) {
            const std::string text = errmsg;
            failPlacing(text.c_str(), EMFILE);
        }
        return nullptr;
    }
    file->header = hdr;

    // The mode the file ends with: the archive's, masked by the umask
    // and without set-user, set-group and sticky bits; anything but a
    // plain file (a link, a device) becomes a plain file of 0644.
    mode_t mode = 0666 & ~umask;
    if (modeFromArchive) {
        const mode_t archived = static_cast<mode_t>(ZipArchiveData::shiftRight16(attributes));
        const mode_t type = archived & S_IFMT;
        mode = platform::maskedOutsideMode(type == S_IFREG || type == 0 ? archived : 0644, umask);
    } else if (setExec && !IsTextFile()) {
        mode = platform::maskedOutsideMode(mode | 0511, umask);
    }
    file->mode = mode;

    if (const auto when = Time()) setTime(outFd, *when);
    // The type and creator the name maps to go in through the new file's
    // descriptor, before it takes its name: a few calls instead of a
    // dozen path lookups for each file.
    file->typeSet = !hdr && MacFileInformation::applyNameTypeToNewFile(outFd, throughFolder, extra.get());
    // A mode without the owner's write right would keep the Macintosh
    // information from being written: such a mode is set last.
    if (mode & S_IWUSR) {
        ::fchmod(outFd, mode);
    } else {
        file->modeLater.reset(::fcntl(outFd, F_DUPFD_CLOEXEC, 0));
        // Without it the file would keep a mode it must not have.
        if (!file->modeLater.valid()) {
            failPlacing("Creating destination file failed", errno);
            return nullptr;
        }
    }
    return file;
}

namespace {

// The item at `name` in `fd` (the item open at `fd` itself when `name` is
// empty), never through a link.
std::optional<ZipEntry::WrittenItem> writtenItemAt(int fd, const std::string& name) {
    struct statx sx {};
    if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0),
                STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0 ||
        !(S_ISREG(sx.stx_mode) || S_ISDIR(sx.stx_mode)))
        return std::nullopt;
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    return ZipEntry::WrittenItem{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino,
                                 born ? sx.stx_btime.tv_sec : 0, born ? sx.stx_btime.tv_nsec : 0u};
}

}  // namespace

bool ZipEntry::replaceInstead(PreparedEntryFile& file, std::optional<WrittenItem>& written) {
    struct stat st {};
    if (::fstatat(file.folder.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errmsg = kFileOverFolder;
            return false;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            errmsg = "Creating destination file failed";
            return false;
        }
    }
    // The file written so far, its attributes, mode and date go to a file
    // that replaces the name; the kernel shares the blocks where it can.
    const int from = file.fresh->fd();
    struct stat written0 {};
    if (::fstat(from, &written0) != 0) {
        failPlacing("Creating destination file failed", errno);
        return false;
    }
    auto out = std::make_unique<platform::ReplacingFile>(file.folder.get(), file.name);
    if (!out->valid()) {
        failPlacing("Creating destination file failed", out->error().kernelError());
        return false;
    }
    if (const platform::FdCopied t = platform::copyBytes(from, 0, out->fd(), 0, std::uint64_t(written0.st_size));
        !t.ok()) {
        errmsg = t.error == ENOSPC || t.error == EDQUOT ? "File write error (disk full?)" : "File write error";
        return false;
    }
    platform::copyUserAttributes(from, out->fd());
    ::fchmod(out->fd(), written0.st_mode & 07777);
    const struct timespec times[2] = {written0.st_atim, written0.st_mtim};
    ::futimens(out->fd(), times);
    if (file.modeLater.valid()) file.modeLater.reset(::fcntl(out->fd(), F_DUPFD_CLOEXEC, 0));
    written = writtenItemAt(out->fd(), "");
    if (!out->commit()) {
        failPlacing("Creating destination file failed", out->error().kernelError());
        return false;
    }
    file.fresh.reset();
    file.out = std::move(out);
    return true;
}

bool ZipEntry::commitPrepared(PreparedEntryFile& file) {
    if (file.isArchive) return true;
    std::optional<WrittenItem> written;
    if (file.isFolder) {
        if ((written = writtenItemAt(file.dir.get(), ""))) written_.push_back(*written);
        const std::string throughFolder = RootedFolderOpener::pathThrough(file.folder.get(), file.name);
        if (const auto when = Time()) setTime(file.dir.get(), *when);
        if (file.header) ApplyMacBinaryInformation(throughFolder, file.header);
        else
            MacFileInformation::applyWithoutHeader(throughFolder, extra.get(),
                                                   path.empty() ? std::string() : path.back());
        const std::int32_t attributes = ExternalFileAttributes();
        const std::int32_t host = OSMadeBy();
        if (attributes < 0 && (host == 0 || host == 3 || host == 7)) {
            const ExtractionFolders* ex = d->extraction.get();
            const mode_t umask = ex && ex->folders.rootFd() >= 0 ? ex->umask : platform::processUmask();
            // A folder always stays open to its owner, or the entries stored
            // after it could not be extracted into it.
            const mode_t mode =
                platform::maskedOutsideMode(static_cast<mode_t>(ZipArchiveData::shiftRight16(attributes)), umask) |
                S_IRWXU;
            ::fchmod(file.dir.get(), mode);
        }
        return true;
    }
    if (file.fd() >= 0) written = writtenItemAt(file.fd(), "");
    if (file.fresh && !file.fresh->commit()) {
        // Another program put an item at the free name meanwhile: the entry
        // replaces it as it would have had it been there from the start.
        if (file.fresh->error() != EEXIST) {
            failPlacing("Creating destination file failed", file.fresh->error().kernelError());
            return false;
        }
        if (!replaceInstead(file, written)) return false;
    } else if (!file.fresh && (!file.out || !file.out->commit())) {
        failPlacing("Creating destination file failed", file.out ? file.out->error().kernelError() : 0);
        return false;
    }
    if (written) written_.push_back(*written);
    // Most files have no fork: their companion is neither written nor looked for.
    const bool companion = file.rsrc && file.rsrc->hasPending();
    if (companion && !file.rsrc->commit()) {
        // Writing the companion wants a descriptor too: a want of them is no full disk.
        if (file.rsrc->errorCode() == platform::fm::tmfoErr) failPlacing("File write error", EMFILE);
        else
            errmsg = "File write error (disk full?)";
        return false;
    }
    // The companion is written by the commit just above, on this thread.
    if (companion && (written = writtenItemAt(file.folder.get(), "._" + file.name))) written_.push_back(*written);
    const std::string throughFolder = RootedFolderOpener::pathThrough(file.folder.get(), file.name);
    if (file.header) ApplyMacBinaryInformation(throughFolder, file.header);
    else if (!file.typeSet)
        MacFileInformation::applyWithoutHeader(throughFolder, extra.get(), path.empty() ? std::string() : path.back());
    if (file.modeLater.valid()) ::fchmod(file.modeLater.get(), file.mode);
    return true;
}

std::unique_ptr<PreparedEntryFile> ZipEntry::preparePlaced(RootedFolderOpener& folders) {
    descriptorsRanOut_ = false;
    try {
        const int folderFd = folders.open(destFolders_, false);
        if (folderFd < 0) {
            failPlacing("Creating destination file failed", errno);
            return nullptr;
        }
        if (isFolder || !RootedFolderOpener::isPlainName(destName_)) {
            errmsg = isFolder ? "Folder creation failed" : "Creating destination file failed";
            return nullptr;
        }
        return prepareFileAt(folderFd, destName_, true, true);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::PreparePlaced", e);
        errmsg = "Internal error (exception)";
        return nullptr;
    }
}

std::unique_ptr<PreparedEntryFile> ZipEntry::preparePlacedFolder(bool& made) {
    made = false;
    descriptorsRanOut_ = false;
    try {
        if (!isFolder || !d->extraction || !RootedFolderOpener::isPlainName(destName_)) {
            errmsg = "Folder creation failed";
            return nullptr;
        }
        const int folderFd = d->extraction->folders.open(destFolders_, false);
        if (folderFd < 0) {
            failPlacing("Folder creation failed", errno);
            return nullptr;
        }
        return prepareFolderAt(folderFd, destName_, true, &made);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::PreparePlacedFolder", e);
        errmsg = "Internal error (exception)";
        return nullptr;
    }
}

void ZipEntry::failPlacing(const char* text, int err) {
    descriptorsRanOut_ = platform::DescriptorBudget::outOfDescriptors(err);
    if (!descriptorsRanOut_) {
        errmsg = text;
        return;
    }
    errmsg = std::string(text) + " (" + std::strerror(err) + ")";
}

bool ZipEntry::commitPlaced(PreparedEntryFile& file) {
    try {
        return commitPrepared(file);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::CommitPlaced", e);
        errmsg = "Internal error (exception)";
        return false;
    }
}

bool ZipEntry::ApplyUnixPermissions(const std::string& dest) {
    const std::int32_t attributes = ExternalFileAttributes();
    if (attributes < 0) return ApplyUnixPermissions(dest, attributes);
    return false;
}

bool ZipEntry::ApplyUnixPermissions(const std::string& dest, std::int32_t attributes) {
    const auto ref = ZipArchiveData::makeFSRef(dest);
    if (!ref) return false;
    struct stat st {};
    if (::lstat(ref->c_str(), &st) != 0) return false;
    const mode_t archived = static_cast<mode_t>(ZipArchiveData::shiftRight16(attributes));
    const mode_t type = archived & S_IFMT;
    const mode_t umask = platform::processUmask();
    mode_t mode;
    if (S_ISDIR(st.st_mode)) {
        // A folder always stays open to its owner.
        mode = platform::maskedOutsideMode(archived, umask) | S_IRWXU;
    } else {
        mode = platform::maskedOutsideMode(type == S_IFREG || type == 0 ? archived : 0644, umask);
    }
    return ZipArchiveData::updateUnixPermissions(*ref, 0, static_cast<std::int32_t>(mode)) == 0;
}

}  // namespace zip
