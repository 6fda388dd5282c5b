#include "platform/identity/FolderAncestry.h"

#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/MountTable.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace platform {

namespace {

// A path-only descriptor: climbing needs no right to read a folder.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Far more folders than any real chain holds, even with a few mounts on
// the way; past it the chain is taken for one that never ends.
constexpr std::size_t kMostFolders = 1 << 16;

struct Examined {
    struct stat st {};
    FileSystemPlace place;
};

bool examine(int fd, const char* name, int flags, Examined& out) {
    return FileSystemPlace::of(fd, name, flags, out.place, &out.st);
}

bool sameFolder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder at `fsPath` of `mount`'s file system, reached from the mount's
// own root without leaving the mount or following a link; empty when it
// cannot be.
UniqueFd openInMount(const MountTable::Mount& mount, const std::string& fsPath) {
    UniqueFd at(::open(mount.point.c_str(), kFolderFlags));
    Examined e;
    if (!at || !examine(at.get(), "", AT_EMPTY_PATH, e) || e.place.mountId != mount.id) return {};
    // Its root, not a folder inside it that the point's name now leads to.
    UniqueFd above(::openat(at.get(), "..", kFolderFlags));
    Examined a;
    if (!above || !examine(above.get(), "", AT_EMPTY_PATH, a)) return {};
    if (a.place.mountId == mount.id && !sameFolder(a.st, e.st)) return {};
    const std::string rest = mount.root == "/" ? fsPath : fsPath.substr(mount.root.size());
    for (std::size_t pos = 0; pos < rest.size();) {
        const std::size_t end = rest.find('/', pos);
        const std::string name = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rest.size() : end + 1;
        if (name.empty()) continue;
        UniqueFd next(::openat(at.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!next || !examine(next.get(), "", AT_EMPTY_PATH, e) || e.place.mountId != mount.id) return {};
        at = std::move(next);
    }
    return at;
}

enum class RealParent { None, Found, Unknown };

// The real parent of `folder`, the root of the mount `mountId` whose root
// is not its file system's root. None when no mount shows the folder's
// parent: then no folder that can be reached holds it either.
RealParent realParentOf(const struct stat& folder, std::uint64_t mountId, const MountTable& table, UniqueFd& out) {
    const MountTable::Mount* mount = table.find(mountId);
    if (!mount) return RealParent::Unknown;
    if (mount->root == "/") return RealParent::None;
    const std::size_t slash = mount->root.rfind('/');
    if (slash == std::string::npos || slash + 1 == mount->root.size()) return RealParent::Unknown;
    const std::string parent = slash == 0 ? "/" : mount->root.substr(0, slash);
    const std::string name = mount->root.substr(slash + 1);
    bool shown = false;
    for (const MountTable::Mount& other : table.mounts()) {
        if (other.device != mount->device || !MountTable::atOrUnder(parent, other.root)) continue;
        shown = true;
        UniqueFd at = openInMount(other, parent);
        Examined child;
        // The folder below must be the very one, seen in this mount and not
        // through another mount over its name.
        if (!at || !examine(at.get(), name.c_str(), 0, child) || !sameFolder(child.st, folder) ||
            child.place.mountId != other.id)
            continue;
        out = std::move(at);
        return RealParent::Found;
    }
    return shown ? RealParent::Unknown : RealParent::None;
}

}  // namespace

FolderAncestry::Place FolderAncestry::locate(int folder, dev_t dev, ino_t ino) {
    std::vector<UniqueFd> todo;
    todo.emplace_back(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::set<std::tuple<dev_t, ino_t, std::uint64_t>> seen;
    std::optional<MountTable> table;
    while (!todo.empty()) {
        const UniqueFd cur = std::move(todo.back());
        todo.pop_back();
        Examined here;
        if (!cur || !examine(cur.get(), "", AT_EMPTY_PATH, here)) return Place::Unknown;
        if (here.st.st_dev == dev && here.st.st_ino == ino) return Place::Inside;
        if (!seen.insert({here.st.st_dev, here.st.st_ino, here.place.mountId}).second) continue;
        if (seen.size() > kMostFolders) return Place::Unknown;
        UniqueFd up(::openat(cur.get(), "..", kFolderFlags));
        Examined above;
        if (!up || !examine(up.get(), "", AT_EMPTY_PATH, above)) return Place::Unknown;
        const bool top = sameFolder(above.st, here.st);
        // Where the mounts cannot be told apart, ".." is all there is.
        const bool mountRoot =
            top || (here.place.mountId != 0 && above.place.mountId != 0 && here.place.mountId != above.place.mountId);
        if (!top) todo.push_back(std::move(up));
        if (!mountRoot || here.place.mountId == 0) continue;
        if (!table) table = MountTable::readSystem();
        // Without a mount table (no /proc) no real parent can be found
        // anywhere: ".." is all there is, rather than no copy of a folder at all.
        if (table->empty()) continue;
        UniqueFd real;
        switch (realParentOf(here.st, here.place.mountId, *table, real)) {
        case RealParent::None: break;
        case RealParent::Found: todo.push_back(std::move(real)); break;
        case RealParent::Unknown: return Place::Unknown;
        }
    }
    return Place::Outside;
}

}  // namespace platform
