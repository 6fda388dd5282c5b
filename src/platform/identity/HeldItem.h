#pragma once
// An item shown to the user and changed later, held from the moment it was
// shown. A descriptor on the item itself keeps its inode alive, so the inode
// number cannot be handed to another file while the user looks at it, and
// every change goes through that descriptor rather than through the name:
// a name swapped, or an item deleted and another created in its place, can
// never turn a change onto the wrong file.
//
// Everything shown of the item is read through the hold too (describe(),
// listedHidden()), so what the user sees and what a save changes are one
// item even while names are swapped under it.
//
// Only a rename needs the name (the kernel renames names, not inodes); it is
// checked against the held inode before and after, and undone when another
// item moved.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/identity/FolderItem.h"
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

namespace platform {

class ShownItem;

class HeldItem {
public:
    // Holds nothing: error() is NotShown.
    HeldItem() = default;
    // Holds what `item` names now, never following a last link, but looked
    // up by its path: only for an item the program or a test names itself,
    // never for one the user was shown (the code of commands may not call
    // it: tools/bypath). valid() is false when there is nothing there
    // (error() says why).
    static HeldItem byPath(const FolderItem& item);
    // Holds what a command found as shown: its own descriptors on the item
    // and its folder, duplicated, so nothing is looked up by name again and
    // what stands at the name now plays no part. Holds nothing when `shown`
    // does not.
    explicit HeldItem(const ShownItem& shown);
    HeldItem(HeldItem&&) = default;
    HeldItem& operator=(HeldItem&&) = default;
    // A second hold on the same item, by duplicated descriptors: for a panel
    // that keeps what it was handed.
    HeldItem duplicate() const;
    // Whether both hold the one same item.
    bool sameItem(const HeldItem& other) const {
        return valid() && other.valid() && dev_ == other.dev_ && ino_ == other.ino_;
    }

    bool valid() const { return item_.valid(); }
    SystemError error() const { return error_; }
    // The item as it is named now: its path changes with a rename made here.
    const FolderItem& item() const { return named_; }
    const std::string& name() const { return name_; }
    // The folder that holds the item (borrowed; -1 for the root "/").
    int folderFd() const { return folder_.get(); }

    // The held descriptor (O_PATH, borrowed): for questions asked of the
    // held item itself. -1 when nothing is held.
    int descriptor() const { return item_.get(); }
    // "/proc/self/fd/N" of the held descriptor: a name that leads to the held
    // inode whatever it is called now, for the calls that take only a path.
    std::string descriptorPath() const;

    // The held item's own status, whatever its name is now. False with
    // errno set when there is none; EBADF when nothing is held, whose
    // reason is error().
    bool status(struct stat& st) const;
    // All the held item says of itself at once (kind, mode, owner, size,
    // dates, attributes, mount): one statx of the descriptor, so no two
    // fields can come from two different items.
    bool describe(struct statx& sx) const;
    // Whether the held name is listed in the held folder's ".hidden".
    bool listedHidden() const;
    // No error while the mount the item lies on is still part of the tree;
    // ENODEV once it was unmounted (a lazy unmount leaves held items working
    // on a volume that no path leads to any more).
    SystemError stillMounted() const;
    // A readable descriptor on the held inode (a regular file or a folder
    // only: opening a device or a FIFO could act on it), checked to be it.
    // ENOTSUP for another kind, error() when nothing is held.
    UniqueFd open(SystemError& err) const;
    // No error when the item's name in its folder still names the held
    // item; NotShown when another item (or nothing) stands there now.
    SystemError stillNamed() const;
    // The immutable attribute of the held item.
    bool immutable() const;

    // Changes, each returning why it failed, or no error, and acting on the
    // held item only.
    SystemError setImmutable(bool on);
    // The owner and group; (uid_t)-1 / (gid_t)-1 leave one as it is.
    SystemError setOwner(uid_t uid, gid_t gid);
    SystemError setMode(mode_t mode);
    // A new name in the same folder, never over another item (EEXIST).
    // NotShown when the name no longer names the held item; when another item
    // was moved meanwhile, it is put back where it was.
    //
    // When the undoing itself fails (the old name was taken in between), the
    // other item keeps the new name: NotShown is still returned and
    // otherMoved() tells it, so the user can be told what changed.
    SystemError rename(const std::string& newName);
    bool otherMoved() const { return otherMoved_; }

    // Lets a test act at the moments a hostile owner of the folder would:
    // just before the rename, and just before a wrong rename is undone.
    enum class RenameStep { BeforeRename, BeforeUndo };
    static void setRenameProbeForTesting(std::function<void(RenameStep)> probe);

private:
    bool sameInode(const struct stat& st) const;
    // Takes the held descriptor's identity; holds nothing, with errno as the
    // reason, when `opened` says a descriptor could not be had or the held
    // one cannot be looked at.
    void identify(bool opened);

    FolderItem named_;
    std::string name_;
    UniqueFd folder_;
    UniqueFd item_;  // O_PATH
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    SystemError error_ = SystemError::Reason::NotShown;
    bool otherMoved_ = false;
};

}  // namespace platform
