// Putting one entry on disk below a root folder. Nothing here ever follows a
// symbolic link met on the way, and no entry can reach above the root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/system/FolderItem.h"
#include "platform/system/RuntimeExceptions.h"
#include "zip/FileWriter.h"
#include "zip/MacFileInformation.h"
#include "zip/RsrcForkWriter.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"

namespace zip {

namespace {

bool lstatOf(const std::string& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

bool existsNoFollow(const std::string& p) {
    struct stat st {};
    return lstatOf(p, st);
}

bool isRealDirectory(const std::string& p) {
    struct stat st {};
    return lstatOf(p, st) && S_ISDIR(st.st_mode);
}

bool isSymlink(const std::string& p) {
    struct stat st {};
    return lstatOf(p, st) && S_ISLNK(st.st_mode);
}

// The immutable attribute stands for the Macintosh "locked" flag.
bool isLocked(const std::string& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return false;
    return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

std::string parentOf(const std::string& p) {
    const std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return p;
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string joinPath(const std::string& parent, const std::string& name) {
    if (!parent.empty() && parent.back() == '/') return parent + name;
    return parent + "/" + name;
}

// Trailing slashes dropped, so that "/x/" and "/x" compare equal.
std::string normalised(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes a file, a link or an empty folder; never a folder's contents.
void removeItem(const std::string& p) {
    if (isRealDirectory(p)) ::rmdir(p.c_str());
    else ::unlink(p.c_str());
}


}  // namespace

std::optional<std::string> ZipEntry::MakeDestination(const std::string& root, bool resolveAliases) {
    lastRoot_ = normalised(root);
    std::optional<std::string> f = lastRoot_;
    std::int64_t depth = 0;
    for (const std::string& component : path) {
        std::string part = component;
        if (part == "..") {
            // ".." never leads above the root: at the top it is ignored.
            if (depth == 0) part.clear();
            else --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        f = MakeDestinationChild(f, part, resolveAliases);
        if (!f) return std::nullopt;
    }
    return f;
}

std::optional<std::string> ZipEntry::MakeDestinationChild(const std::optional<std::string>& parent,
                                                          const std::string& part, bool resolveAliases) {
    try {
        if (!parent || parent->empty()) return std::nullopt;
        const std::string name = d->decodeFromZip(d->encodeForZip(part));
        if (name == "..") return parentOf(*parent);
        if (name.empty() || name == ".") return *parent;
        if (name.find('\0') != std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
        // The folders on the way are made here; an existing link is never
        // walked through, since it could lead anywhere.
        if (!existsNoFollow(*parent)) ::mkdir(parent->c_str(), 0777);
        if (isSymlink(*parent)) return std::nullopt;
        const std::string child = joinPath(*parent, name);
        // Resolving an alias would follow a link out of the destination:
        // such a child is refused instead.
        if (resolveAliases && isSymlink(child)) return std::nullopt;
        return child;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ZipEntry::IsProtectedDestination(const std::string& dest) const {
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
            errmsg = "No destination given";
            return false;
        }
        // The destination folder itself and the archive being read are never
        // written over: such an entry is skipped.
        if (IsProtectedDestination(*dest)) return true;
        return extractInto(*dest, decodeMB, setExec);
    } catch (const std::exception&) {
        errmsg = "Internal error (exception)";
        return false;
    }
}

bool ZipEntry::extractInto(const std::string& destIn, bool decodeMB, bool setExec) {
    std::string dest = destIn;
    if (isFolder) {
        if (!existsNoFollow(dest)) ::mkdir(dest.c_str(), 0777);
        if (!existsNoFollow(dest)) {
            errmsg = "Folder creation failed";
            return false;
        }
        if (!isRealDirectory(dest)) {
            errmsg = "Archive entry is a folder but a file exists at the destination already. Won't replace that.";
            return false;
        }
    } else if (isRealDirectory(dest)) {
        errmsg = "Archive entry is a file but a folder exists at the destination already. Won't replace that.";
        return false;
    }

    if (isSymlink(dest)) {
        ::unlink(dest.c_str());
        if (existsNoFollow(dest)) {
            errmsg = "Destination exists as an alias file that can't be deleted";
            return false;
        }
    }

    if (!existsNoFollow(dest)) {
        const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            errmsg = "Creating destination file failed";
            return false;
        }
        ::close(fd);
    } else if (!isFolder) {
        // A device, pipe or socket at the destination is never opened: writing
        // into it could block or reach hardware.
        struct stat st {};
        if (!lstatOf(dest, st) || !S_ISREG(st.st_mode)) {
            errmsg = "Creating destination file failed";
            return false;
        }
    }

    if (isLocked(dest)) {
        errmsg = "Destination file is write protected";
        return false;
    }

    FileWriter dataOut(dest);
    std::unique_ptr<RsrcForkWriter> rsrcOut;
    if (decodeMB) rsrcOut = std::make_unique<RsrcForkWriter>(dest);
    MacBinaryHeaderRef hdr;
    if (!z_unzip(&dataOut, rsrcOut.get(), decodeMB, isFolder, hdr)) {
        dataOut.Close();
        if (rsrcOut) rsrcOut->Close();
        removeItem(dest);
        if (!isFolder) {
            // A resource fork written before the failure lives in the companion.
            const std::string companion = joinPath(parentOf(dest), "._" + dest.substr(dest.find_last_of('/') + 1));
            struct stat st {};
            if (lstatOf(companion, st) && S_ISREG(st.st_mode)) ::unlink(companion.c_str());
        }
        return false;
    }

    if (const auto when = Time()) platform::setModificationTime(dest, platform::FileTime(std::chrono::seconds(*when)));

    const std::string extractedName = path.empty() ? std::string() : path.back();
    if (hdr) {
        dest = ApplyMacBinaryInformation(dest, hdr);
    } else {
        dest = MacFileInformation::ApplyWithoutHeader(dest, extra.get(), extractedName);
    }

    const std::int32_t attributes = ExternalFileAttributes();
    const std::int32_t host = OSMadeBy();
    if (attributes < 0 && (host == 0 || host == 3 || host == 7)) {
        ApplyUnixPermissions(dest, attributes);
    } else if (setExec && !isFolder && !IsTextFile()) {
        if (const auto ref = ZipArchiveData::makeFSRef(dest)) ZipArchiveData::updateUnixPermissions(*ref, -1, 0511);
    }
    return true;
}

bool ZipEntry::ApplyUnixPermissions(const std::string& dest) {
    const std::int32_t attributes = ExternalFileAttributes();
    if (attributes < 0) return ApplyUnixPermissions(dest, attributes);
    return false;
}

bool ZipEntry::ApplyUnixPermissions(const std::string& dest, std::int32_t attributes) {
    const auto ref = ZipArchiveData::makeFSRef(dest);
    if (!ref) return false;
    std::int32_t mode = ZipArchiveData::shiftRight16(attributes);
    // A folder always stays open to its owner, or the entries stored after it
    // could not be extracted into it.
    if (isRealDirectory(*ref)) mode |= S_IRWXU;
    return ZipArchiveData::updateUnixPermissions(*ref, 0, mode) == 0;
}

} // namespace zip
