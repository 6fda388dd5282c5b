#pragma once
// One folder's entries with what the tree needs to draw them: the name, and
// whether the entry is a folder, a link or an application. The folder is
// opened once; each entry costs one directory record, plus one fstatat
// relative to the folder only where the record does not tell the kind or
// the execute bit is needed. Links are never followed.
#include "platform/identity/ItemIdentity.h"
#include "platform/system/SystemError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class FolderItem;
class HeldFolder;

struct FolderEntry {
    std::string name;
    bool isDirectory = false;       // a real folder, never a link to one
    bool isAlias = false;           // a symbolic link
    bool isApplication = false;     // an executable regular file or a ".desktop" file
    bool executeBitUnread = false;  // a regular file listed without its execute bit
    // What the entry was when it was listed: the record's inode on the
    // folder's device and mount; a folder (which may be a mount point, or
    // the root of another volume), and any entry of a folder whose records
    // do not tell the inodes (FUSE), as it examines itself.
    ItemIdentity identity;
};

class FolderListing {
public:
    // The entries of `folder` ordered by name, case-insensitively (ties in
    // byte order). Invisible entries (a leading "." or listed in the folder's
    // ".hidden") are left out unless `includeInvisible`; AppleDouble
    // companions whose owner is listed are always left out. On failure the
    // result is empty and *error says why; *error is no error otherwise.
    //
    // Without `readExecuteBits` no regular file costs a call: its kind is in
    // the directory record, and its execute bit is left for
    // readExecuteBits(), so a big folder's rows can be shown before it is known.
    static std::vector<FolderEntry> list(const FolderItem& folder, bool includeInvisible, SystemError* error = nullptr,
                                         bool readExecuteBits = true);

    // The same of a held folder: its entries as they are in that very
    // folder, whatever its path leads to now.
    static std::vector<FolderEntry> list(const HeldFolder& folder, bool includeInvisible, SystemError* error = nullptr,
                                         bool readExecuteBits = true);

    // Where a listing in batches hands over what it has done.
    struct Batches {
        // Records read so far, told every few thousand while the folder is read.
        std::function<void(std::uint64_t read)> reading;
        // The next entries in name order, and how many the whole listing
        // holds; false stops the listing.
        std::function<bool(std::vector<FolderEntry>& batch, std::uint64_t total)> batch;
        std::size_t firstBatch = 500;
        std::size_t batchSize = 32768;
    };
    // The entries of list() without their execute bits, the first
    // `firstBatch` of them handed over as soon as the folder is read (picked
    // out of the rest, which is sorted only afterwards), then the rest a
    // batch at a time, so that a big folder's first rows need not wait for
    // its whole sort. Returns why it failed, or no error; on failure no batch
    // is handed over.
    //
    // The folder is the one open at `folderFd` (borrowed; a path-only
    // descriptor will do), whatever its path leads to now: a row's folder is
    // found once, by the walk that finds every row (ShownItem), and both
    // its entries and their kinds are read from that very folder.
    static SystemError listInBatches(int folderFd, bool includeInvisible, const Batches& to);
    // Reads the execute bits a listing of the folder open at `folderFd` left
    // unread, marking the executables as applications; returns their
    // positions in `entries`. The same call completes those files'
    // identities (their birth times). An entry that is no longer a regular
    // file keeps its listed kind.
    static std::vector<std::size_t> readExecuteBits(int folderFd, std::vector<FolderEntry>& entries);
};

}  // namespace platform
