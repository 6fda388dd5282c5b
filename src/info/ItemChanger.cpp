#include "info/ItemChanger.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "info/ExtensionFlag.h"
#include "platform/system/FdIo.h"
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

// How often a list that keeps changing under a save is read again before
// the save gives up on it.
constexpr int kListAttempts = 64;
// How long a replaced list must stay untouched before no more lines are
// looked for in it.
constexpr int kQuietLooks = 4;
constexpr std::chrono::milliseconds kQuietPause{5};
// A list that keeps being written is not watched for longer than this many
// looks.
constexpr int kMostLooks = 250;

const char* const kHiddenListUnread =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") could not be read whole, "
    "so it is left as it is.";
// What editHiddenList answers when the list is another user's and could
// only be replaced by one of the saver's own.
constexpr int kListOfAnother = -2;
const char* const kHiddenListOfAnother =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") belongs to another user, and "
    "would become yours.";
const char* const kHiddenListBusy =
    "The visibility was not changed: the folder's list of hidden items (\".hidden\") kept being changed by "
    "another program.";

struct HiddenList {
    bool exists = false;
    std::string text;
    struct stat st {};
    UniqueFd fd;  // the list read, kept open to see what is written into it later
};

// Reads `size` bytes of `fd` from `offset`; false when it ends early or fails.
bool readRange(int fd, off_t offset, size_t size, std::string& out) {
    out.resize(size);
    return platform::preadFull(fd, out.data(), size, offset).bytes == size;
}

// The folder's ".hidden" exactly as it is, or the errno that keeps it from
// being read whole: a link, a FIFO, a folder, a file refused or too big.
// EAGAIN when it shrank while it was read.
int readHiddenList(int dirFd, HiddenList& list) {
    list.fd.reset(::openat(dirFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!list.fd) return errno == ENOENT ? 0 : errno;
    if (::fstat(list.fd.get(), &list.st) != 0) return errno;
    if (!S_ISREG(list.st.st_mode)) return EINVAL;
    if (list.st.st_size > kMaxHiddenList) return EFBIG;
    // Up to the length seen: what another program appends meanwhile is
    // found later (appendedSince), where a list that shrank is read again.
    if (!readRange(list.fd.get(), 0, static_cast<size_t>(list.st.st_size), list.text)) return EAGAIN;
    struct stat after {};
    if (::fstat(list.fd.get(), &after) != 0) return errno;
    if (after.st_size < list.st.st_size) return EAGAIN;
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

// One change to the list: a name taken out, a name put in (when it is not
// there yet), and lines another program wrote meanwhile, kept as they are.
struct ListEdit {
    std::optional<std::string> remove;
    std::optional<std::string> add;
    std::string keep;
};

// `text` with the edit made; every line it does not touch stays byte for byte.
std::string edited(const std::string& text, const ListEdit& edit) {
    std::string out;
    out.reserve(text.size() + (edit.add ? edit.add->size() + 2 : 0) + edit.keep.size() + 1);
    bool present = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (edit.remove && namesItem(line, *edit.remove)) {
            // A name taken out for another put in keeps its place.
            if (edit.add && !present) {
                out += *edit.add;
                out.append(text, end, next - end);
                present = true;
            }
            start = next;
            continue;
        }
        if (edit.add && namesItem(line, *edit.add)) present = true;
        out.append(text, start, next - start);
        start = next;
    }
    auto appendText = [&out](std::string_view more) {
        if (more.empty()) return;
        if (!out.empty() && out.back() != '\n') out += '\n';
        out.append(more);
    };
    if (edit.add && !present) {
        appendText(*edit.add);
        out += '\n';
    }
    appendText(edit.keep);
    return out;
}

// What another program appended to the list open at `list` since it was
// read: true with the new bytes in `more` (and `list` brought up to date)
// when the list only grew past what was read, its last bytes unchanged;
// false when it was changed in any other way.
bool appendedSince(HiddenList& list, std::string& more) {
    struct stat now {};
    if (::fstat(list.fd.get(), &now) != 0 || now.st_size < list.st.st_size || now.st_size > kMaxHiddenList)
        return false;
    const size_t known = list.text.size();
    const size_t check = std::min<size_t>(known, 64);
    std::string text;
    // Only up to the length seen: what comes after is read at the next look.
    if (!readRange(list.fd.get(), static_cast<off_t>(known - check), static_cast<size_t>(now.st_size) - known + check,
                   text))
        return false;
    if (text.compare(0, check, list.text, known - check, check) != 0) return false;
    more = text.substr(check);
    list.text += more;
    list.st = now;
    return true;
}

// Makes one change to the folder's ".hidden", replacing the file whole.
// The list is replaced only while it is still the one that was read: what
// another program appended meanwhile is carried into the new list, and a
// list changed in any other way is read again and the change made to what
// is there now. Lines written into the old list just as it was replaced are
// appended to the new one. 0, the errno of a failed write, -1 when the list
// could not be read whole (it is left alone), kListOfAnother when it is
// another user's that this program may not give back to that user, or
// EBUSY when it was replaced by others again and again.
int editHiddenList(int dirFd, const ListEdit& edit) {
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        HiddenList list;
        if (int e = readHiddenList(dirFd, list)) {
            if (e == EAGAIN) continue;
            return -1;
        }
        const std::string text = edited(list.text, edit);
        if (text == list.text) return 0;
        // Unnamed until it replaces the list: a save killed on the way
        // leaves nothing in the user's folder.
        platform::ReplacingFile out(
            dirFd, ".hidden",
            list.exists ? platform::ReplacingFile::Mode::Replace : platform::ReplacingFile::Mode::NoReplace,
            platform::ReplacingFile::Temporary::Unnamed);
        if (!out.valid()) return out.error();
        // The list stays its owner's, with the rights it had.
        if (list.exists && ::fchown(out.fd(), list.st.st_uid, list.st.st_gid) != 0) return kListOfAnother;
        const mode_t mode = list.exists ? (list.st.st_mode & 0777) : 0644;
        if (!out.write(text.data(), text.size()) || !out.setMode(mode)) return out.error() ? out.error() : EIO;
        // On the disk before the last look at the list, so that nothing slow
        // stands between that look and the replacement; lines appended
        // meanwhile follow, and reach the disk with the folder after it.
        if (::fsync(out.fd()) != 0) return errno;
        // Still the list that was read? Lines appended to it go on into the
        // new one (those appended after the last look are found in the old
        // list after the replacement); a list replaced or rewritten is read
        // again.
        bool current = !list.exists;
        if (!current) {
            struct stat now {};
            std::string more;
            current = ::fstatat(dirFd, ".hidden", &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == list.st.st_dev &&
                      now.st_ino == list.st.st_ino && appendedSince(list, more);
            if (current && !out.write(more.data(), more.size())) return out.error() ? out.error() : EIO;
        }
        if (!current) continue;
        platform::UniqueFd written(::fcntl(out.fd(), F_DUPFD_CLOEXEC, 0));
        if (!out.commit(false)) {
            if (!list.exists && out.error() == EEXIST) continue;  // created meanwhile: read it
            return out.error() ? out.error() : EIO;
        }
        if (written) ::fsync(written.get());
        platform::ReplacingFile::syncFolder(dirFd);
        if (!list.exists) return 0;
        // A program that opened the old list before the replacement may
        // write into it a moment later: its new lines go on into the new
        // list, until the old one has been still for a while. Which programs
        // still have it open is not asked (a lease would tell, but its
        // breaking signals this program, whose default is to end it, and
        // holds up the other program's opening of the file).
        std::string later;
        for (int still = 0, looks = 0; looks < kMostLooks; ++looks) {
            std::string more;
            if (!appendedSince(list, more)) break;
            later += more;
            still = more.empty() ? still + 1 : 0;
            if (still >= kQuietLooks) break;
            std::this_thread::sleep_for(kQuietPause);
        }
        if (later.empty()) return 0;
        // They are whole lines of another program's: appended in one write
        // to the new list, as that program would have appended them.
        platform::UniqueFd append(
            ::open(("/proc/self/fd/" + std::to_string(written.get())).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (!append) return errno;
        if (later.back() != '\n') later += '\n';
        if (const platform::FdTransfer t = platform::writeFull(append.get(), later.data(), later.size()); !t.ok())
            return t.error;
        ::fsync(append.get());
        return 0;
    }
    return EBUSY;
}

bool listedHidden(int dirFd, const std::string& name) {
    const std::vector<std::string> names = platform::folderItemDetail::hiddenNames(dirFd);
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

std::string ItemChanger::refusal(const std::string& what, int err, bool inFolder) {
    std::string why;
    switch (err) {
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
    case ESTALE: why = "the item is no longer the one shown"; break;
    case ENOENT: why = "the item no longer exists"; break;
    case ENODEV: why = "the volume that holds the item is no longer mounted"; break;
    case EINVAL: why = "the value is not valid"; break;
    case ENOSPC: why = "the volume is full"; break;
    default: why = std::strerror(err); break;
    }
    // "The authorizations", "The permissions": a plural takes its verb.
    const bool plural = what == "The authorizations" || what == "The permissions";
    return what + (plural ? " were" : " was") + " not changed: " + why + ".";
}

namespace {

// Why nothing can be saved on the held item, as an errno; 0 when it can be.
int unsaveable(const HeldItem& held) {
    // An item that could not be held at all says why (its folder refused,
    // it was gone), not that it changed.
    if (!held.valid()) return held.error() ? held.error() : ESTALE;
    if (int e = held.stillMounted()) return e;
    return held.stillNamed();
}

// The words for a rename refused with `err`: when the name was taken by
// another item moved under it and could not be given back, say so.
std::string renameRefusal(const HeldItem& held, int err, const std::string& newName) {
    if (err == ESTALE && held.otherMoved())
        return "The name was not changed: the item is no longer the one shown. Another item, moved to its place "
               "meanwhile, now bears the name \"" +
               platform::folderItemDetail::toDisplayUtf8(newName) + "\".";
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
    if (int e = unsaveable(held); e || !held.status(st)) {
        report.refusals.push_back(refusal("The item", e ? e : ESTALE));
        return report;
    }
    const bool regularOrFolder = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    const char* const kLockOnlyFilesAndFolders = "The lock was not changed: only files and folders can be locked.";

    // 1. An unlock comes first, so that the other changes find the item
    // free to change.
    const bool lockChanged = c.locked != shown.locked;
    if (lockChanged && !c.locked) {
        if (!regularOrFolder) report.refusals.push_back(kLockOnlyFilesAndFolders);
        else if (int e = held.setImmutable(false))
            report.refusals.push_back(refusal("The lock", e));
    }

    // 2. Name. A rename never replaces another item, and moves no other.
    const std::string oldName = held.name();
    if (c.name != shown.name && c.name != oldName) {
        if (!validName(c.name)) {
            report.refusals.push_back(refusal("The name", EINVAL));
        } else if (isVolume) {
            report.refusals.push_back("The name was not changed: a volume keeps the name it was mounted with.");
        } else if (int e = held.rename(c.name)) {
            report.refusals.push_back(renameRefusal(held, e, c.name));
        } else {
            // The resource-fork companion follows its item, never over another.
            const std::string oldCompanion = "._" + oldName, newCompanion = "._" + c.name;
            ::renameat2(held.folderFd(), oldCompanion.c_str(), held.folderFd(), newCompanion.c_str(), RENAME_NOREPLACE);
            // So does its line in the folder's list of hidden items: a later
            // item of the old name must not come up hidden.
            if (listable(oldName) && listedHidden(held.folderFd(), oldName)) {
                ListEdit move{oldName, std::nullopt, {}};
                if (c.name[0] != '.' && listable(c.name)) move.add = c.name;
                if (int le = editHiddenList(held.folderFd(), move))
                    report.refusals.push_back(
                        "The item was renamed, but the folder's list of hidden items (\".hidden\") still names it "
                        "by its old name: " +
                        (le == kListOfAnother ? std::string("the list belongs to another user")
                         : le < 0             ? std::string("the list could not be read whole")
                                              : std::string(std::strerror(le))) +
                        ".");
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
        else if (int e = ExtensionFlag::setHidden(held, c.extensionHidden))
            report.refusals.push_back(refusal("The extension flag", e));
    }

    // 4. Visibility: a name beginning with "." is always hidden; other names
    // are hidden by the folder's ".hidden" list, one name a line.
    if (c.hidden != shown.hidden) {
        if (!c.hidden && name[0] == '.') {
            report.refusals.push_back("The visibility was not changed: a name beginning with \".\" is always hidden.");
        } else if (held.folderFd() < 0) {
            report.refusals.push_back(refusal("The visibility", EINVAL));
        } else if (!listable(name)) {
            report.refusals.push_back(
                "The visibility was not changed: a name holding a line break cannot be listed among the hidden items.");
        } else if (c.hidden && name[0] == '.') {
            // Hidden by its name already.
        } else {
            ListEdit edit;
            (c.hidden ? edit.add : edit.remove) = name;
            if (int e = editHiddenList(held.folderFd(), edit))
                report.refusals.push_back(e == kListOfAnother ? std::string(kHiddenListOfAnother)
                                          : e < 0             ? std::string(kHiddenListUnread)
                                          : e == EBUSY        ? std::string(kHiddenListBusy)
                                                              : refusal("The visibility", e, true));
        }
    }

    // 5. A lock comes last: a locked item takes no other change.
    if (lockChanged && c.locked) {
        if (!regularOrFolder) report.refusals.push_back(kLockOnlyFilesAndFolders);
        else if (int e = held.setImmutable(true))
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
    if (int e = unsaveable(held); e || !held.status(st)) {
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
        if (S_ISLNK(st.st_mode))
            report.refusals.push_back(
                "The permissions were not changed: a symbolic link has no permissions of its own; those of the item "
                "it leads to apply.");
        else if (int e = held.setMode(mode))
            report.refusals.push_back(refusal("The permissions", e));
    }
    return report;
}

}  // namespace info
