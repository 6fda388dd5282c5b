#include "info/ItemChanger.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "info/ExtensionFlag.h"
#include "info/HiddenList.h"
#include "info/HiddenListCarrier.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/VisibleName.h"
#include "platform/system/NameMoves.h"
#include "platform/writing/ReplacingFile.h"

namespace info {

namespace {

using platform::HeldItem;

const char* const kHiddenListUnread =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") could not be read whole, "
    "so it is left as it is.";
const char* const kHiddenListOfAnother =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") belongs to another user, and "
    "would become yours.";
const char* const kHiddenListBusy =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") kept being changed by "
    "another program.";

// A change of the folder's list: what another program goes on writing into
// a list it replaced is carried into the new one.
HiddenList::Result changedList(HiddenList::Result r) {
    HiddenListCarrier::carry(std::move(r.replaced));
    return r;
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

std::string ItemChanger::refusal(const std::string& what, platform::SystemError err, bool inFolder) {
    std::string why;
    // A reason of ours (errno 0) says itself.
    switch (err.kernelError()) {
    case EEXIST:
    case ENOTEMPTY: why = "another item already has this name"; break;
    case EPERM:
        why = inFolder ? "the folder that holds the item does not let it be changed"
                       : "the item is locked, or this needs the administrator's privilege";
        break;
    case EACCES:
        why = inFolder ? "you have not authorizations to change the folder that holds this item"
                       : "you have not authorizations to change this item";
        break;
    case EROFS: why = "the volume is read-only"; break;
    case EBUSY: why = "the item is in use"; break;
    case ENOTSUP:
    case ENOTTY: why = "the volume does not support it"; break;
    case ENOENT: why = "the item no longer exists"; break;
    case ENODEV: why = "the volume that holds the item is no longer mounted"; break;
    case EINVAL: why = "the value is not valid"; break;
    case ENOSPC: why = "the volume is full"; break;
    default: why = err.text(); break;
    }
    // "The authorizations", "The permissions": a plural takes its verb.
    const bool plural = what == "The authorizations" || what == "The permissions";
    return what + (plural ? " were" : " was") + " not changed: " + why + ".";
}

namespace {

// Whether this process may give any item to anyone (CAP_CHOWN in effect).
bool mayChangeAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_CHOWN));
}

// Why nothing can be saved on the held item; no error when it can be.
platform::SystemError unsaveable(const HeldItem& held, struct stat& st) {
    // An item that could not be held at all says why (its folder refused,
    // it was gone), not that it changed.
    if (!held.valid()) return held.error();
    if (const platform::SystemError e = held.stillMounted()) return e;
    if (const platform::SystemError e = held.stillNamed()) return e;
    if (!held.status(st)) return errno;
    return {};
}

// The words for a rename refused with `err`: when the name was taken by
// another item moved under it and could not be given back, say so.
std::string renameRefusal(const HeldItem& held, platform::SystemError err, const std::string& newName) {
    if (err.is(platform::SystemError::Reason::NotShown) && held.otherMoved())
        return "The name was not changed: the item is no longer the one shown. Another item, moved to its place "
               "meanwhile, now bears the name \"" +
               platform::visibleName(newName) + "\".";
    // A name the volume can't hold: FAT says so, exFAT through FUSE answers
    // as if the item were gone, though it is still there under its name.
    if (err == EINVAL || err == EILSEQ || (err == ENOENT && !held.stillNamed()))
        return "The name was not changed: the volume does not allow this name.";
    // A locked item refuses its own rename; otherwise it is the folder's
    // rights that a rename needs.
    const bool folder = err == EACCES || (err == EPERM && !held.immutable());
    return ItemChanger::refusal("The name", err, folder);
}

}  // namespace

MainChanges ItemChanger::current(const HeldItem& held) {
    MainChanges c;
    c.locked = held.immutable();
    c.name = held.name();
    c.extensionHidden = ExtensionFlag::hidden(held);
    c.hidden = !c.name.empty() && (c.name[0] == '.' || held.listedHidden());
    return c;
}

ChangeReport ItemChanger::saveMain(HeldItem& held, const MainChanges& shown, const MainChanges& c, bool isVolume) {
    ChangeReport report;
    report.item = held.item();
    struct stat st {};
    if (const platform::SystemError e = unsaveable(held, st)) {
        report.refusals.push_back(refusal("The item", e));
        return report;
    }
    const bool regularOrFolder = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    const char* const kLockOnlyFilesAndFolders = "The lock was not changed: only files and folders can be locked.";

    // 1. An unlock comes first, so that the other changes find the item
    // free to change.
    const bool lockChanged = c.locked != shown.locked;
    if (lockChanged && !c.locked) {
        if (!regularOrFolder) report.refusals.push_back(kLockOnlyFilesAndFolders);
        else if (const platform::SystemError e = held.setImmutable(false))
            report.refusals.push_back(refusal("The lock", e));
    }

    // 2. Name. A rename never replaces another item, and moves no other.
    const std::string oldName = held.name();
    if (c.name != shown.name && c.name != oldName) {
        if (!validName(c.name)) {
            report.refusals.push_back(refusal("The name", EINVAL));
        } else if (isVolume) {
            report.refusals.push_back("The name was not changed: a volume keeps the name it was mounted with.");
        } else if (const platform::SystemError e = held.rename(c.name)) {
            report.refusals.push_back(renameRefusal(held, e, c.name));
        } else {
            // The resource-fork companion follows its item, never over another.
            const std::string oldCompanion = "._" + oldName, newCompanion = "._" + c.name;
            platform::moveUnlessTaken(held.folderFd(), oldCompanion, held.folderFd(), newCompanion);
            // So does its line in the folder's list of hidden items: a later
            // item of the old name must not come up hidden.
            // Asked of the list itself, which says when it can't be read:
            // a list left unread here would still hide a later item of the
            // old name, and say nothing.
            if (HiddenList::listable(oldName)) {
                std::optional<std::string> listedAs;
                if (c.name[0] != '.' && HiddenList::listable(c.name)) listedAs = c.name;
                const HiddenList::Result le = changedList(HiddenList::replaceLine(held.folderFd(), oldName, listedAs));
                if (!le.done()) {
                    std::string why;
                    switch (le.outcome) {
                    case HiddenList::Outcome::OfAnother: why = "the list belongs to another user"; break;
                    case HiddenList::Outcome::Unreadable: why = "the list could not be read whole"; break;
                    case HiddenList::Outcome::KeptChanging: why = "another program kept changing it"; break;
                    case HiddenList::Outcome::Done:
                    case HiddenList::Outcome::SystemError: why = le.error.text(); break;
                    }
                    report.refusals.push_back(
                        "The item was renamed, but the folder's list of hidden items (\".hidden\") still names it "
                        "by its old name: " +
                        why + ".");
                }
            }
            report.item = held.item();
        }
    }
    const std::string& name = held.name();

    // 3. Extension flag, in the Finder information of the held item (or its
    // companion in the held folder).
    if (c.extensionHidden != shown.extensionHidden) {
        if (!regularOrFolder)
            report.refusals.push_back("The extension flag was not changed: only files and folders have one.");
        else if (platform::SystemError e = ExtensionFlag::setHidden(held, c.extensionHidden))
            report.refusals.push_back(refusal("The extension flag", e));
    }

    // 4. Visibility: a name beginning with "." is always hidden; other names
    // are hidden by the folder's ".hidden" list, one name a line.
    if (c.hidden != shown.hidden) {
        if (!c.hidden && name[0] == '.') {
            report.refusals.push_back("The visibility was not changed: a name beginning with \".\" is always hidden.");
        } else if (held.folderFd() < 0) {
            report.refusals.push_back(refusal("The visibility", EINVAL));
        } else if (!HiddenList::listable(name)) {
            report.refusals.push_back(
                "The visibility was not changed: a name holding a line break cannot be listed among the hidden items.");
        } else if (c.hidden && name[0] == '.') {
            // Hidden by its name already.
        } else {
            // Hiding adds a line where the list is; only showing again
            // needs a new list.
            const HiddenList::Result e =
                changedList(c.hidden ? HiddenList::add(held.folderFd(), name)
                                     : HiddenList::replaceLine(held.folderFd(), name, std::nullopt));
            switch (e.outcome) {
            case HiddenList::Outcome::Done: break;
            case HiddenList::Outcome::OfAnother: report.refusals.push_back(kHiddenListOfAnother); break;
            case HiddenList::Outcome::Unreadable: report.refusals.push_back(kHiddenListUnread); break;
            case HiddenList::Outcome::KeptChanging: report.refusals.push_back(kHiddenListBusy); break;
            case HiddenList::Outcome::SystemError:
                report.refusals.push_back(refusal("The visibility", e.error, true));
                break;
            }
        }
    }

    // 5. A lock comes last: a locked item takes no other change.
    if (lockChanged && c.locked) {
        if (!regularOrFolder) report.refusals.push_back(kLockOnlyFilesAndFolders);
        else if (const platform::SystemError e = held.setImmutable(true))
            report.refusals.push_back(refusal("The lock", e));
    }
    return report;
}

ChangeReport ItemChanger::saveAuthorizations(HeldItem& held, const AuthorizationChanges& c, bool isStartupVolume) {
    ChangeReport report;
    report.item = held.item();
    if (isStartupVolume) {
        report.refusals.push_back(
            "The authorizations were not changed: those of the start-up volume are never changed here.");
        return report;
    }
    struct stat st {};
    if (const platform::SystemError e = unsaveable(held, st)) {
        report.refusals.push_back(refusal("The authorizations", e));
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
        if (platform::SystemError e = held.setOwner(uid, gid)) {
            // Refused to one who may give any item away, and not for a lock:
            // the volume keeps no owners (exFAT, FAT).
            if (e == EPERM && mayChangeAnyOwner() && !held.immutable()) e = ENOTSUP;
            report.refusals.push_back(refusal(uid != static_cast<uid_t>(-1) ? "The owner" : "The group", e));
        }
        held.status(st);
    }

    const std::uint32_t mode = ((c.mode & ~c.keepMask) | (static_cast<std::uint32_t>(st.st_mode) & c.keepMask)) & 07777;
    if ((st.st_mode & 07777) != mode) {
        if (S_ISLNK(st.st_mode))
            report.refusals.push_back(
                "The permissions were not changed: a symbolic link has no permissions of its own; those of the item "
                "it leads to apply.");
        else if (const platform::SystemError e = held.setMode(mode))
            report.refusals.push_back(refusal("The permissions", e));
        else if (const mode_t before = st.st_mode & 07777; held.status(st) && (st.st_mode & 07777) == before)
            // Some volumes answer a change of permissions they have no room
            // for with success (exFAT through FUSE): read back, it is not
            // said made.
            report.refusals.push_back("The permissions were not changed: the volume does not keep them.");
    }
    return report;
}

}  // namespace info
