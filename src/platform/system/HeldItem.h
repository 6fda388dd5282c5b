#pragma once
// An item shown to the user and changed later, held from the moment it was
// shown. A descriptor on the item itself keeps its inode alive, so the inode
// number cannot be handed to another file while the user looks at it, and
// every change goes through that descriptor rather than through the name:
// a name swapped, or an item deleted and another created in its place, can
// never turn a change onto the wrong file.
//
// Only a rename needs the name (the kernel renames names, not inodes); it is
// checked against the held inode before and after, and undone when another
// item moved.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

#include "platform/system/FolderItem.h"
#include "platform/system/UniqueFd.h"

namespace platform {

class HeldItem {
public:
    // Holds nothing: every question answers ESTALE.
    HeldItem() = default;
    // Holds what `item` names now, never following a last link. valid() is
    // false when there is nothing there (error() says why).
    explicit HeldItem(const FolderItem& item);
    HeldItem(HeldItem&&) = default;
    HeldItem& operator=(HeldItem&&) = default;

    bool valid() const { return item_.valid(); }
    int error() const { return error_; }
    // The item as it is named now: its path changes with a rename made here.
    const FolderItem& item() const { return named_; }
    const std::string& name() const { return name_; }
    // The folder that holds the item (borrowed; -1 for the root "/").
    int folderFd() const { return folder_.get(); }

    // The held item's own status, whatever its name is now. False with
    // errno set when there is none.
    bool status(struct stat& st) const;
    // 0 when the item's name in its folder still names the held item;
    // ESTALE when another item (or nothing) stands there now.
    int stillNamed() const;
    // The immutable attribute of the held item.
    bool immutable() const;

    // Changes, each returning 0 or an errno and acting on the held item only.
    int setImmutable(bool on);
    // The owner and group; (uid_t)-1 / (gid_t)-1 leave one as it is.
    int setOwner(uid_t uid, gid_t gid);
    int setMode(mode_t mode);
    // A new name in the same folder, never over another item (EEXIST).
    // ESTALE when the name no longer names the held item; when another item
    // was moved meanwhile, it is put back where it was.
    int rename(const std::string& newName);

private:
    // A readable descriptor on the held inode (a regular file or a folder
    // only: opening a device or a FIFO could act on it), checked to be it.
    UniqueFd reopen(int& err) const;
    bool sameInode(const struct stat& st) const;

    FolderItem named_;
    std::string name_;
    UniqueFd folder_;
    UniqueFd item_;  // O_PATH
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int error_ = ESTALE;
};

}  // namespace platform
