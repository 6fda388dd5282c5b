// Raw paths of items and components, name checks, the entry search and the
// stored form of a path.
#include <sys/stat.h>

#include <filesystem>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ZipArchive.h"
#include "zip/ZipDirectoryIndex.h"
#include "zip/ZipEntry.h"

namespace zip {

// Compares device and inode from lstat, so a link is never taken for its target; if either path
// cannot be examined the answer is false.
bool ZipArchive::z_sameFolderItem(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Yields an empty string unless base is a directory. Otherwise it climbs from the item's absolute,
// normalized path until it reaches the same folder item as base, collecting names, then joins them
// top-down: base /a with item /a/b/c collects c, b and gives "b/c".
std::string ZipArchive::RawPath(const std::string& base, const std::string& item) {
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    std::filesystem::path cur = std::filesystem::absolute(item).lexically_normal();
    // A path like "/a/b/" normalizes with an empty filename; stepping to its parent makes "b" the
    // first name taken.
    if (cur.has_filename() == false && cur.has_parent_path()) cur = cur.parent_path();
    std::vector<std::string> names;
    while (!z_sameFolderItem(cur.string(), base)) {
        const std::filesystem::path parent = cur.parent_path();
        // Reaching the root or an empty path without meeting base means the item lies outside it.
        if (cur.empty() || parent == cur || !cur.has_filename()) return "";
        names.push_back(cur.filename().string());
        cur = parent;
    }
    return RawPath(std::vector<std::string>(names.rbegin(), names.rend()));
}

std::string ZipArchive::RawPath(const std::vector<std::string>& components) {
    std::string out;
    // Every component is cleaned, and the leading slash added by the first one is dropped below;
    // no components give "".
    for (const std::string& c : components) out += "/" + ZipArchiveData::cleanName(c);
    return out.empty() ? out : out.substr(1);
}

bool ZipArchive::IsValidName(const std::string& name) { return ZipArchiveData::cleanName(name) == name; }

std::string ZipArchive::CleanName(const std::string& name) { return ZipArchiveData::cleanName(name); }

bool ZipArchive::GetUnixPermissions(const std::string& item, std::int32_t& mode) {
    if (!ZipArchiveData::makeFSRef(item)) return false;
    std::int32_t m = 0;
    // On failure mode is left untouched.
    if (ZipArchiveData::getUnixPermissionsFromFile(item, m) != 0) return false;
    mode = m;
    return true;
}

std::string ZipArchive::z_pathToEncName(const std::string& path) const {
    std::string p = path.empty() ? std::string("/") : path;
    // An empty path becomes "/"; other paths lose one leading slash, so "/a/b" is looked up as
    // "a/b".
    if (p != "/" && p.front() == '/') p.erase(0, 1);
    return d->encodeForZip(p);
}

std::int32_t ZipArchive::EntryIdxByRawPath(const std::string& path, std::int32_t startIndex) const {
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    // Indices are 1-based; EntryCount()+1 is accepted as a start just past the last entry.
    if (startIndex < 1 || startIndex > d->EntryCount() + 1) throw platform::OutOfBoundsException();
    return ZipDirectoryIndex::lookup(*d, z_pathToEncName(path), startIndex);
}

std::vector<std::string> ZipArchive::AllEntriesAsRawPaths() const {
    std::vector<std::string> out;
    // entries_1 is read from index 1, matching the 1-based entry numbers.
    for (std::int32_t i = 1; i <= d->EntryCount(); ++i)
        out.push_back(d->entries_1[static_cast<std::size_t>(i)]->RawPath());
    return out;
}

}  // namespace zip
