#include "info/ItemChanger.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "info/ExtensionFlag.h"
#include "platform/system/FolderItem.h"
#include "platform/system/ReplacingFile.h"
#include "platform/system/UniqueFd.h"

namespace info {

namespace {

using platform::HeldItem;
using platform::UniqueFd;

// A ".hidden" larger than this is not read (listings ignore it too), and so
// it is never rewritten either.
constexpr off_t kMaxHiddenList = 4 << 20;

const char* const kHiddenListUnread =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") could not be read whole, "
    "so it is left as it is.";

struct HiddenList {
    bool exists = false;
    std::string text;
    struct stat st {};
};

// The folder's ".hidden" exactly as it is, or the errno that keeps it from
// being read whole: a link, a FIFO, a folder, a file refused or too big.
int readHiddenList(int dirFd, HiddenList& list) {
    UniqueFd fd(::openat(dirFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) return errno == ENOENT ? 0 : errno;
    if (::fstat(fd.get(), &list.st) != 0) return errno;
    if (!S_ISREG(list.st.st_mode)) return EINVAL;
    if (list.st.st_size > kMaxHiddenList) return EFBIG;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        list.text.append(buf, static_cast<size_t>(n));
        if (static_cast<off_t>(list.text.size()) > kMaxHiddenList) return EFBIG;
    }
    list.exists = true;
    return 0;
}

// Whether one line of the list (its line end left out) names `name`; the
// list may have been written with carriage returns.
bool namesItem(std::string_view line, const std::string& name) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == name;
}

// A name the list can hold: one line, and not read back as another name.
bool listable(const std::string& name) { return name.find('\n') == std::string::npos && name.back() != '\r'; }

// Adds or removes `name` in the folder's ".hidden", replacing the file whole
// and keeping every other line byte for byte. 0, or the errno of a failed
// write; -1 when the list could not be read whole and was left alone.
int setListedHidden(int dirFd, const std::string& name, bool hidden) {
    HiddenList list;
    if (readHiddenList(dirFd, list) != 0) return -1;
    std::string text;
    text.reserve(list.text.size() + name.size() + 2);
    bool present = false;
    for (size_t start = 0; start < list.text.size();) {
        size_t end = list.text.find('\n', start);
        const size_t next = end == std::string::npos ? list.text.size() : end + 1;
        if (end == std::string::npos) end = list.text.size();
        if (namesItem(std::string_view(list.text).substr(start, end - start), name)) present = true;
        else text.append(list.text, start, next - start);
        start = next;
    }
    if (present == hidden) return 0;
    if (hidden) {
        text = list.text;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += name;
        text += '\n';
    }
    platform::ReplacingFile out(dirFd, ".hidden");
    if (!out.valid()) return out.error();
    // The list stays its owner's, with the rights it had.
    if (list.exists) (void)::fchown(out.fd(), list.st.st_uid, list.st.st_gid);
    const mode_t mode = list.exists ? (list.st.st_mode & 0777) : 0644;
    if (!out.write(text.data(), text.size()) || !out.setMode(mode) || !out.commit(true))
        return out.error() ? out.error() : EIO;
    return 0;
}

bool listedHidden(int dirFd, const std::string& name) {
    const std::vector<std::string> names = platform::folderitem_detail::hiddenNames(dirFd);
    return std::binary_search(names.begin(), names.end(), name);
}

}  // namespace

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

ChangeReport ItemChanger::saveMain(HeldItem& held, const MainChanges& c, bool isVolume) {
    ChangeReport report;
    report.item = held.item();
    struct stat st {};
    if (int e = held.stillNamed(); e || !held.status(st)) {
        report.refusals.push_back(refusal("The item", e ? e : ESTALE));
        return report;
    }
    const bool isLink = S_ISLNK(st.st_mode);
    const bool regularOrFolder = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);

    // 1. Lock, on the held item whatever its name is by now.
    if (c.locked != held.immutable()) {
        if (!regularOrFolder) report.refusals.push_back(refusal("The lock", ENOTSUP));
        else if (int e = held.setImmutable(c.locked)) report.refusals.push_back(refusal("The lock", e));
    }

    // 2. Name. A rename never replaces another item, and moves no other.
    const std::string oldName = held.name();
    if (c.name != oldName) {
        if (!validName(c.name)) {
            report.refusals.push_back(refusal("The name", EINVAL));
        } else if (isVolume) {
            report.refusals.push_back("The name was not changed: a volume keeps the name it was mounted with.");
        } else if (int e = held.rename(c.name)) {
            report.refusals.push_back(refusal("The name", e));
        } else {
            // The resource-fork companion follows its item, never over another.
            const std::string oldCompanion = "._" + oldName, newCompanion = "._" + c.name;
            ::renameat2(held.folderFd(), oldCompanion.c_str(), held.folderFd(), newCompanion.c_str(), RENAME_NOREPLACE);
            report.item = held.item();
        }
    }
    const std::string& name = held.name();
    const std::string path = held.item().path();

    // 3. Extension flag, kept in the Finder information, which is reached by
    // the item's name (the companion file beside it is a name too): written
    // only while that name is still the held item's.
    if (c.extensionHidden != ExtensionFlag::hidden(path)) {
        if (isLink) report.refusals.push_back(refusal("The extension flag", ENOTSUP));
        else if (int e = held.stillNamed()) report.refusals.push_back(refusal("The extension flag", e));
        else if (!ExtensionFlag::setHidden(path, c.extensionHidden))
            report.refusals.push_back(refusal("The extension flag", errno ? errno : ENOTSUP));
    }

    // 4. Visibility: a name beginning with "." is always hidden; other names
    // are hidden by the folder's ".hidden" list, one name a line.
    const bool hiddenNow = name[0] == '.' || (held.folderFd() >= 0 && listedHidden(held.folderFd(), name));
    if (c.hidden != hiddenNow) {
        if (!c.hidden && name[0] == '.') {
            report.refusals.push_back("The visibility was not changed: a name beginning with \".\" is always hidden.");
        } else if (held.folderFd() < 0) {
            report.refusals.push_back(refusal("The visibility", EINVAL));
        } else if (!listable(name)) {
            report.refusals.push_back(
                "The visibility was not changed: a name holding a line break cannot be listed among the hidden items.");
        } else if (int e = setListedHidden(held.folderFd(), name, c.hidden)) {
            report.refusals.push_back(e < 0 ? std::string(kHiddenListUnread) : refusal("The visibility", e));
        }
    }
    return report;
}

ChangeReport ItemChanger::saveAuthorizations(HeldItem& held, const AuthorizationChanges& c, bool isStartupVolume) {
    ChangeReport report;
    report.item = held.item();
    if (isStartupVolume) {
        report.refusals.push_back("The authorizations were not changed: those of the start-up volume are never changed here.");
        return report;
    }
    struct stat st {};
    if (int e = held.stillNamed(); e || !held.status(st)) {
        report.refusals.push_back(refusal("The authorizations", e ? e : ESTALE));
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
        if (int e = held.setOwner(uid, gid))
            report.refusals.push_back(refusal(uid != static_cast<uid_t>(-1) ? "The owner" : "The group", e));
        held.status(st);
    }

    const std::uint32_t mode = ((c.mode & ~c.keepMask) | (static_cast<std::uint32_t>(st.st_mode) & c.keepMask)) & 07777;
    if ((st.st_mode & 07777) != mode) {
        if (int e = held.setMode(mode)) report.refusals.push_back(refusal("The permissions", e));
    }
    return report;
}

}  // namespace info
