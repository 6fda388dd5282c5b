#include "platform/identity/ShownItem.h"

#include "platform/identity/RootedFolderOpener.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// A name that the walk below the root no longer finds as a folder: a link
// now, or a file, stands where the shown folder stood.
SystemError lookupError(int err) {
    if (err == ELOOP || err == ENOTDIR) return SystemError::Reason::NotShown;
    return err;
}

// The folder at `path` (absolute), reached from "/" a component at a time
// without following a link: a root's path was taken with every link
// resolved when it became a root, so a link met now was put on the way since.
UniqueFd openFolderFromTop(const std::string& path) {
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = 0;
    while (folder && at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            folder.reset(::openat(folder.get(), path.substr(at, end - at).c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        at = end + 1;
    }
    return folder;
}

}  // namespace

std::string ShownItem::Place::path() const {
    std::string p = rootPath;
    for (const std::string& n : below) {
        if (p.empty() || p.back() != '/') p += '/';
        p += n;
    }
    return p;
}

ShownItem ShownItem::resolve(const Place& place) {
    ShownItem out;
    out.path_ = place.path();
    const std::string& root = place.rootPath;
    if (root.empty() || root[0] != '/' || !place.identity.known()) return out;
    for (const std::string& n : place.below)
        if (!RootedFolderOpener::isPlainName(n)) {
            out.error_ = EINVAL;
            return out;
        }
    UniqueFd folder;
    std::string name;
    if (place.below.empty()) {
        // The root itself: its folder is not shown, and is reached as the
        // root's path was when it became a root.
        if (root == "/") {
            out.item_.reset(::open("/", O_PATH | O_CLOEXEC));
            out.name_.assign(1, '/');
        } else {
            const std::size_t slash = root.rfind('/');
            folder = openFolderFromTop(root.substr(0, slash));
            name = root.substr(slash + 1);
        }
    } else {
        folder = openFolderFromTop(root);
        if (folder && !ItemIdentity::of(folder.get()).sameItem(place.rootIdentity)) {
            out.error_ = SystemError::Reason::NotShown;
            return out;
        }
        // Every folder on the way is the one its row showed: one moved or
        // made under that name since (a folder another user swapped in,
        // holding the same names) leads no further.
        for (std::size_t i = 0; folder && i + 1 < place.below.size(); ++i) {
            folder.reset(::openat(folder.get(), place.below[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder && i < place.passed.size() && place.passed[i].known() &&
                !ItemIdentity::of(folder.get()).sameItem(place.passed[i])) {
                out.error_ = SystemError::Reason::NotShown;
                return out;
            }
        }
        name = place.below.back();
    }
    if (!out.item_ && !name.empty()) {
        if (!folder) {
            out.error_ = lookupError(errno);
            return out;
        }
        out.item_.reset(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        out.name_ = name;
    }
    if (!out.item_) {
        out.error_ = lookupError(errno);
        return out;
    }
    const ItemIdentity now = ItemIdentity::of(out.item_.get());
    const ItemIdentity& expected = place.below.empty() ? place.rootIdentity : place.identity;
    if (!now.sameItem(expected) || (place.below.empty() && !now.sameItem(place.identity))) {
        out.item_.reset();
        out.error_ = SystemError::Reason::NotShown;
        return out;
    }
    out.identity_ = now;
    out.folder_ = std::move(folder);
    out.error_ = SystemError();
    return out;
}

SystemError ShownItem::stillNamed() const {
    if (!item_) return error_;
    if (!folder_) return {};  // "/" has no name to lose
    if (ItemIdentity::at(folder_.get(), name_.c_str()).sameItem(identity_)) return {};
    return SystemError::Reason::NotShown;
}

UniqueFd ShownItem::openForReading(SystemError& err) const {
    err = SystemError();
    if (!item_) {
        err = error_;
        return UniqueFd();
    }
    struct stat st;
    if (::fstat(item_.get(), &st) != 0) {
        err = errno;
        return UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        err = ENOTSUP;
        return UniqueFd();
    }
    // Opened by its name in the held folder, never through a link, and kept
    // only when it is the held inode: a pipe put there meanwhile never blocks
    // the open (O_NONBLOCK) and is refused.
    UniqueFd fd(::openat(folder_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (!fd || ::fstat(fd.get(), &opened) != 0) {
        // A link put at the name since is not the file shown.
        err = errno == ELOOP ? SystemError(SystemError::Reason::NotShown) : SystemError(errno);
        return UniqueFd();
    }
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        err = SystemError::Reason::NotShown;
        return UniqueFd();
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform
