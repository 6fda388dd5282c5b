#pragma once
// An item of the file system, named by its absolute POSIX path.
//
// A FolderItem is a cheap value: it holds the path only, and every question
// asks the file system afresh (lstat/statx, never following a symbolic link),
// so a kept item never answers from stale state. Paths are bytes: a name that
// is not UTF-8 is kept exactly, and displayName() shows it in its visible
// form (VisibleName.h), which reads back to the same bytes.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Nanosecond time stamps on the system clock (the Unix epoch).
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The 32 bytes of an item's Finder information: 16 of FInfo/DInfo, then 16 extended.
using FinderInfoBytes = std::array<std::uint8_t, 32>;
using FinderInfoReader = std::optional<FinderInfoBytes> (*)(const std::string& path);

class FolderItem {
public:
    // A null item: path() is empty and every query answers "absent".
    FolderItem() = default;
    // `absolutePath` must begin with "/"; repeated and trailing slashes are
    // dropped. A relative or empty path gives a null item. "." and ".."
    // components are kept as given (they are never produced by this class).
    explicit FolderItem(std::string absolutePath);

    bool isNull() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    // Last component; "/" for the root.
    std::string name() const;
    // The name as the person sees it (platform::visibleName).
    std::string displayName() const;
    // The path written so a POSIX shell reads it back as one word. Shown or
    // dragged as text only; never run.
    std::string shellPath() const;

    // The containing folder; a null item for the root and for a null item.
    FolderItem parent() const;
    // The item `name` inside this one; std::nullopt for "", ".", "..", or a
    // name holding "/" or NUL.
    std::optional<FolderItem> child(std::string_view name) const;

    bool exists() const;       // lstat succeeds (a dangling link exists)
    bool isDirectory() const;  // a real directory, never a link to one
    bool isAlias() const;      // a symbolic link
    bool isVolume() const;     // the mount point of a listed volume
    // "disk", "fold", "APPL", the stored Finder type, or "".
    std::string macType() const;
    // The stored Finder creator, or "".
    std::string macCreator() const;
    std::int64_t length() const;                   // data-fork length; 0 when absent
    std::optional<FileTime> creationDate() const;  // empty where the fs keeps none
    std::optional<FileTime> modificationDate() const;
    bool visible() const;               // no leading "." and not in the parent's ".hidden"
    bool locked() const;                // the immutable attribute
    std::uint32_t permissions() const;  // the 12 mode bits; 0 when absent
    std::string owner() const;          // user name, else the decimal uid; "" when absent
    std::string group() const;          // group name, else the decimal gid; "" when absent

    // Writing. Each returns true on success; on failure it returns false and
    // stores errno in *error when given.
    bool createDirectory(int* error = nullptr) const;                     // mode 0777 & ~umask
    bool setModificationDate(FileTime when, int* error = nullptr) const;  // never follows a link
    bool removeFile(int* error = nullptr) const;  // a file, link or empty folder; never recursive

    // Where Finder information comes from. By default the extended attribute
    // is read directly; the program installs the full reader (which also
    // knows the AppleDouble companion) at start-up. nullptr restores the default.
    static void setFinderInfoReader(FinderInfoReader reader);

    friend bool operator==(const FolderItem& a, const FolderItem& b) { return a.path_ == b.path_; }

private:
    std::string path_;
};

// Helpers shared with the listing code and tests.
// Sets a modification date by path, never following a link; for callers
// that hold a path rather than an item (the zip classes, relative paths too).
bool setModificationTime(const std::string& path, FileTime when, int* error = nullptr);

namespace folderItemDetail {
// Case-insensitive (ASCII and Latin letters of UTF-8 folded), ties in byte order.
bool nameLess(std::string_view a, std::string_view b);
// Replace invalid UTF-8 sequences with U+FFFD: the characters a name holds
// for matching it or handing it on, never for showing (see visibleName).
std::string toDisplayUtf8(std::string_view bytes);
// Quote one path for a POSIX shell (see shellPath()).
std::string shellQuote(std::string_view path);
// The names listed in the ".hidden" file of the folder open at `dirfd`,
// sorted in byte order.
std::vector<std::string> hiddenNames(int dirfd);
// The kind code of an item of this mode (st_mode) and name: "disk" for a
// volume's folder, "fold" for another folder, "APPL" for a regular file with
// an execute bit or a ".desktop" file, else the type its Finder information
// stores, or "".
std::string kindCode(unsigned mode, std::string_view name, bool volume, const std::optional<FinderInfoBytes>& info);
// Whether that code comes from the Finder information (so it is worth reading).
bool kindFromFinderInfo(unsigned mode, std::string_view name);
// The four-character code at `offset` of Finder information; "" when zero.
std::string fourCharCode(const FinderInfoBytes& info, size_t offset);
// The user or group name of an ID, else its decimal digits.
std::string userName(unsigned uid);
std::string groupName(unsigned gid);
}  // namespace folderItemDetail

}  // namespace platform
