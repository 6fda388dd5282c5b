#pragma once
// An item the user was shown, found again for a command. A row of the tree
// is known by the root it was listed under, the names from that root down
// to it, and the identity (device, inode, mount) it and each folder on the
// way had when they were listed. Finding it again never follows a link
// below the root, a component at a time with O_NOFOLLOW, and goes on only
// through the very folders shown: a folder on the way swapped for a link, or
// another item moved or created under a name since, is refused (NotShown) and
// nothing is held. This one walk finds a row for every command and a folder
// row for its listing, so what a listing shows and what a command acts on
// are reached the same way.
//
// The root itself was resolved once, links included, when it became a root,
// and is kept as the path the kernel named it by then; here that path is
// walked from "/" without following a link either, and the root must still
// be the folder it was then.
//
// What is held is a path-only descriptor on the item and on its folder, so a
// command works from them rather than from names that could change again.
#include "platform/identity/ItemIdentity.h"
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

#include <string>
#include <vector>

namespace platform {

class ShownItem {
public:
    struct Place {
        std::string rootPath;  // absolute
        ItemIdentity rootIdentity;
        std::vector<std::string> below;  // from the root down to the item; empty: the root itself
        // The identities the folders named by `below` (all but its last
        // name) had when shown, in the same order; one left unknown, or
        // missing, is not compared.
        std::vector<ItemIdentity> passed;
        ItemIdentity identity;  // the item's when it was shown
        // The path shown for the item: the root's path and the names below.
        std::string path() const;
    };

    // Holds nothing: error() is NotShown.
    ShownItem() = default;
    ShownItem(ShownItem&&) = default;
    ShownItem& operator=(ShownItem&&) = default;

    // No error and the item held; NotShown when what stands there now is
    // not the item shown (a link on the way, another item under a name);
    // ENOENT when nothing does; another errno when it cannot be looked at.
    static ShownItem resolve(const Place& place);

    bool valid() const { return item_.valid(); }
    SystemError error() const { return error_; }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const ItemIdentity& identity() const { return identity_; }
    // The folder that holds the item (O_PATH, borrowed); -1 for "/".
    int folderFd() const { return folder_.get(); }
    // The item itself (O_PATH, borrowed).
    int descriptor() const { return item_.get(); }
    // No error while the item's name in its folder still leads to it;
    // NotShown once another item (or nothing) stands there. Checked again
    // just before a change.
    SystemError stillNamed() const;
    // A descriptor for reading the held item, which must be a regular file:
    // ENOTSUP for another kind (a pipe or device is never opened), NotShown
    // when the name no longer leads to it.
    UniqueFd openForReading(SystemError& err) const;

private:
    UniqueFd folder_;
    UniqueFd item_;
    std::string path_;
    std::string name_;
    ItemIdentity identity_;
    SystemError error_ = SystemError::Reason::NotShown;
};

}  // namespace platform
