#include "info/ItemChanger.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "info/ExtensionFlag.h"
#include "platform/system/ReplacingFile.h"
#include "platform/system/UniqueFd.h"

namespace info {

namespace {

using platform::FolderItem;
using platform::UniqueFd;

struct Located {
    UniqueFd parent;
    std::string name;
    struct stat st {};
    int error = 0;
};

// The folder holding the item, opened once; every change below works
// relative to it, so the item's path is not resolved again.
Located locate(const FolderItem& item) {
    Located l;
    FolderItem parent = item.parent();
    if (parent.isNull()) {
        l.error = EINVAL;
        return l;
    }
    l.parent.reset(::open(parent.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!l.parent) {
        l.error = errno;
        return l;
    }
    l.name = item.name();
    if (::fstatat(l.parent.get(), l.name.c_str(), &l.st, AT_SYMLINK_NOFOLLOW) != 0) l.error = errno;
    return l;
}

std::vector<std::string> readLines(int dirFd, const char* file) {
    std::vector<std::string> lines;
    UniqueFd fd(::openat(dirFd, file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (4 << 20)) return lines;
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Adds or removes `name` in the folder's ".hidden", replacing the file whole.
int setListedHidden(int dirFd, const std::string& name, bool hidden) {
    std::vector<std::string> lines = readLines(dirFd, ".hidden");
    auto listed = [&](const std::string& l) {
        return l == name || (!l.empty() && l.back() == '\r' && l.compare(0, l.size() - 1, name) == 0);
    };
    const bool present = std::any_of(lines.begin(), lines.end(), listed);
    if (present == hidden) return 0;
    if (hidden) lines.push_back(name);
    else lines.erase(std::remove_if(lines.begin(), lines.end(), listed), lines.end());
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    platform::ReplacingFile out(dirFd, ".hidden");
    if (!out.valid()) return out.error();
    if (!out.write(text.data(), text.size()) || !out.setMode(0644) || !out.commit()) return out.error() ? out.error() : EIO;
    return 0;
}

int setImmutable(int dirFd, const std::string& name, bool on) {
    UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return errno;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return errno;
    const int wanted = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (wanted == flags) return 0;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) == 0 ? 0 : errno;
}

}  // namespace

ItemIdentity ItemIdentity::of(const FolderItem& item) {
    ItemIdentity id;
    struct stat st;
    if (item.isNull() || ::lstat(item.path().c_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.valid = true;
    return id;
}

std::string ChangeReport::message() const {
    std::string out;
    for (const auto& r : refusals) out += (out.empty() ? "" : "\n") + r;
    return out;
}

bool ItemChanger::validName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string ItemChanger::refusal(const std::string& what, int err) {
    std::string why;
    switch (err) {
    case EEXIST:
    case ENOTEMPTY: why = "another item already has this name"; break;
    case EPERM: why = "the item is locked, or this needs the administrator's privilege"; break;
    case EACCES: why = "you have not authorizations to change this item"; break;
    case EROFS: why = "the volume is read-only"; break;
    case EBUSY: why = "the item is in use"; break;
    case ENOTSUP:
    case ENOTTY: why = "the volume does not support it"; break;
    case ESTALE: why = "the item is no longer the one shown"; break;
    case ENOENT: why = "the item no longer exists"; break;
    case EINVAL: why = "the value is not valid"; break;
    default: why = std::strerror(err); break;
    }
    // "The authorizations", "The permissions": a plural takes its verb.
    const bool plural = what == "The authorizations" || what == "The permissions";
    return what + (plural ? " were" : " was") + " not changed: " + why + ".";
}

ChangeReport ItemChanger::saveMain(const FolderItem& item, const ItemIdentity& shown, const MainChanges& c,
                                   bool isVolume) {
    ChangeReport report;
    report.item = item;
    Located l = locate(item);
    if (l.error || !shown.valid || l.st.st_dev != shown.dev || l.st.st_ino != shown.ino) {
        report.refusals.push_back(refusal("The item", l.error == ENOENT || l.error == 0 ? ESTALE : l.error));
        return report;
    }
    const bool isLink = S_ISLNK(l.st.st_mode);
    const bool regularOrFolder = S_ISREG(l.st.st_mode) || S_ISDIR(l.st.st_mode);

    // 1. Lock.
    if (c.locked != item.locked()) {
        if (!regularOrFolder) report.refusals.push_back(refusal("The lock", ENOTSUP));
        else if (int e = setImmutable(l.parent.get(), l.name, c.locked)) report.refusals.push_back(refusal("The lock", e));
    }

    // 2. Name. A rename never replaces another item.
    std::string name = l.name;
    if (c.name != l.name) {
        if (!validName(c.name)) {
            report.refusals.push_back(refusal("The name", EINVAL));
        } else if (isVolume) {
            report.refusals.push_back("The name was not changed: a volume keeps the name it was mounted with.");
        } else if (::renameat2(l.parent.get(), l.name.c_str(), l.parent.get(), c.name.c_str(), RENAME_NOREPLACE) != 0) {
            report.refusals.push_back(refusal("The name", errno));
        } else {
            // The resource-fork companion follows its item, never over another.
            const std::string oldCompanion = "._" + l.name, newCompanion = "._" + c.name;
            ::renameat2(l.parent.get(), oldCompanion.c_str(), l.parent.get(), newCompanion.c_str(), RENAME_NOREPLACE);
            name = c.name;
            if (auto moved = item.parent().child(name)) report.item = *moved;
        }
    }
    const std::string path = report.item.path();

    // 3. Extension flag, kept in the Finder information.
    if (c.extensionHidden != ExtensionFlag::hidden(path)) {
        if (isLink) report.refusals.push_back(refusal("The extension flag", ENOTSUP));
        else if (!ExtensionFlag::setHidden(path, c.extensionHidden))
            report.refusals.push_back(refusal("The extension flag", errno ? errno : ENOTSUP));
    }

    // 4. Visibility: a name beginning with "." is always hidden; other names
    // are hidden by the folder's ".hidden" list.
    if (c.hidden != !report.item.visible()) {
        if (!c.hidden && name[0] == '.')
            report.refusals.push_back("The visibility was not changed: a name beginning with \".\" is always hidden.");
        else if (int e = setListedHidden(l.parent.get(), name, c.hidden))
            report.refusals.push_back(refusal("The visibility", e));
    }
    return report;
}

ChangeReport ItemChanger::saveAuthorizations(const FolderItem& item, const ItemIdentity& shown,
                                             const AuthorizationChanges& c, bool isStartupVolume) {
    ChangeReport report;
    report.item = item;
    if (isStartupVolume) {
        report.refusals.push_back("The authorizations were not changed: those of the start-up volume are never changed here.");
        return report;
    }
    Located l = locate(item);
    // A volume's mount point has no folder above it on its own file system,
    // but it has one all the same; only "/" has none.
    UniqueFd self;
    struct stat st {};
    if (item.path() == "/") {
        self.reset(::open("/", O_PATH | O_CLOEXEC));
        if (self) ::fstat(self.get(), &st);
    } else if (!l.error) {
        self.reset(::openat(l.parent.get(), l.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (self) ::fstat(self.get(), &st);
    }
    if (!self || !shown.valid || st.st_dev != shown.dev || st.st_ino != shown.ino) {
        report.refusals.push_back(refusal("The authorizations", self || l.error == 0 ? ESTALE : l.error));
        return report;
    }

    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (c.owner) {
        if (struct passwd* p = ::getpwnam(c.owner->c_str())) {
            if (p->pw_uid != st.st_uid) uid = p->pw_uid;
        } else {
            report.refusals.push_back("The owner was not changed: there is no user named \"" + *c.owner + "\".");
        }
    }
    if (c.group) {
        if (struct group* g = ::getgrnam(c.group->c_str())) {
            if (g->gr_gid != st.st_gid) gid = g->gr_gid;
        } else {
            report.refusals.push_back("The group was not changed: there is no group named \"" + *c.group + "\".");
        }
    }
    if (uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) {
        if (::fchownat(self.get(), "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
            const int e = errno;
            report.refusals.push_back(refusal(uid != static_cast<uid_t>(-1) ? "The owner" : "The group", e));
        }
        ::fstat(self.get(), &st);
    }

    const std::uint32_t mode = ((c.mode & ~c.keepMask) | (static_cast<std::uint32_t>(st.st_mode) & c.keepMask)) & 07777;
    if ((st.st_mode & 07777) != mode) {
        if (S_ISLNK(st.st_mode)) {
            report.refusals.push_back(refusal("The permissions", ENOTSUP));
        } else {
            // Through the descriptor's own name: the path is not walked again.
            char procPath[64];
            std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", self.get());
            if (::chmod(procPath, mode) != 0) report.refusals.push_back(refusal("The permissions", errno));
        }
    }
    return report;
}

}  // namespace info
