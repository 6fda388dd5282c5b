#pragma once
// Whether a path may be handed to another program (the desktop's opener, an
// application started for the user) that will look it up again by itself,
// later, maybe as another process: only when no one but root and this
// program's user can make it lead elsewhere.
//
// The path is walked from "/" a component at a time, never following a link
// unseen: a link on the way is read and its target walked the same way. At
// each folder passed, whoever may change what the next name leads to must be
// root or this program's user: the folder's owner, and anyone who may write
// into it (WriteAccess: its mode, its access control list, the accounts of
// its group), except that in a sticky folder an entry of root's or the
// user's can be renamed or removed by no one else. Such folders stay so, so
// the answer holds for as long as they do: the path cannot be swapped by
// another user between this check and the other program's look-up.
//
// What is run rather than shown (a program, a desktop entry, an installer)
// must moreover be root's or the user's and writable by no one else, or
// another user could rewrite what it does while the path stays true.
#include <sys/types.h>

#include <string>

namespace platform {

class HandOffCheck {
public:
    enum class Verdict {
        Safe,
        // The path no longer leads to the item held.
        OtherItem,
        // A folder on the way can be changed by another user.
        ChangeableByOthers,
        // The item itself (where the path's links lead) is another user's, or
        // another user may write it.
        ItemChangeableByOthers,
        // Something on the way cannot be looked at (error() says why; ENOENT:
        // the item or a folder on its way is gone).
        Unreadable,
    };
    struct Answer {
        Verdict verdict = Verdict::Unreadable;
        // As an absolute path, with ChangeableByOthers the folder, with
        // ItemChangeableByOthers the item.
        std::string place;
        int error = 0;
        bool safe() const { return verdict == Verdict::Safe; }
    };

    // `path` must be absolute. `held`, when not -1, is a descriptor of the
    // item the path must lead to (an O_PATH one will do), compared by device
    // and inode with what the path's last name holds, before any link there
    // is followed. With WayAndItem the item the path leads to is judged too.
    enum class Reach { Way, WayAndItem };
    static Answer check(const std::string& path, int held = -1, Reach reach = Reach::Way);
};

}  // namespace platform
