#pragma once
// Whether a folder lies inside another, decided by identity (device and
// inode) along the folder's real chain of parents, however deep.
//
// The chain that matters is the file system's own: a copy written into a
// folder lands in that folder's inode, whichever mount it was reached
// through. ".." follows the mounts instead: from the root of a bind mount it
// climbs to the folder above the mount point, and the folder's real parent
// in its file system is never seen. So at the root of a mount whose root is
// not its file system's, the real parent is looked for in another mount of
// the same file system that shows it (/proc/self/mountinfo), reached from
// that mount's own root without leaving it or following a link, and taken
// only when the folder below it there is the very folder climbed from. The
// folders above the mount point are climbed too, so a folder on another
// volume mounted inside the other one still counts as inside it.
#include <sys/types.h>

namespace platform {

class FolderAncestry {
public:
    // Whether the folder open at `folder` (any descriptor, O_PATH will do)
    // is the folder (`dev`, `ino`) or lies inside it: inside, outside, or
    // not known because the way up could not be followed (a folder on it
    // that cannot be searched); a copy not shown to lie outside its source
    // is not made. Where no mount can be told (no mount ID, no mount
    // table), ".." alone is climbed, as on a system without bind mounts.
    enum class Place { Outside, Inside, Unknown };
    static Place locate(int folder, dev_t dev, ino_t ino);
};

}  // namespace platform
