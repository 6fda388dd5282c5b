#pragma once
// Who, besides root and this program's user, may change an item: the one
// rule every hand-off and every judgement of another user's reach goes by.
//
// An item's owner may change it (its rights included). Beyond the owner,
// write is granted by the mode's group and other bits or, where the item
// carries a POSIX access control list, by every user and group the list
// names with write, as far as its mask lets them (the mode's group bits are
// then that mask, which says nothing of who they cover). A group counts as
// no one else's only when every account that belongs to it, as a listed
// member or by its primary group, is root or the user; a group the system
// does not list, or whose members cannot all be told, counts as others'.
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

class WriteAccess {
public:
    enum class Writers {
        RootOrMe,
        Others,
        // The item's list or its group could not be read (error() says why).
        Untellable,
    };
    struct Answer {
        Writers writers = Writers::Untellable;
        int error = 0;
    };

    // Who besides its owner may write the item open at `fd` (an O_PATH
    // descriptor will do), whose status is `st`; `me` is this program's user.
    static Answer besidesOwner(int fd, const struct stat& st, uid_t me);
    // Owner and writers alike: Others as soon as a user other than root and
    // `me` owns the item.
    static Answer anyone(int fd, const struct stat& st, uid_t me);
    static bool rootOrMe(uid_t uid, uid_t me) { return uid == 0 || uid == me; }
    // Whether every account that belongs to `gid` is root or `me`; false
    // when that cannot be told.
    static bool groupOfRootOrMe(gid_t gid, uid_t me);
};

}  // namespace platform
