#pragma once
// The one form of the hidden file our writers keep beside a user's file on
// its way to a name, and the one rule that decides that such a file is
// provably ours, to be removed. Every clean-up goes through that rule.
//
// The form is a name, so it needs no extended attribute and holds on every
// file system (exFAT and FAT through FUSE, network ones):
//
//   .<name>.~<slot>-<check>.vtmp
//
// <slot> is 0 to 7 for the first names writers of a name take (0-3 for
// their files, 4-7 where a file about to be removed is moved out of the
// way), so the next writer of that name finds what a killed one left by
// trying eight names, without reading the folder; random beyond those.
// <check> is a keyed hash (SipHash, libsodium) of the rest of the name and
// of the folder's identity, under a secret of the user's own (kept 0600 in
// the user's configuration folder, read only when it is the user's and no
// one else's).
//
// Why a copy or a plant never passes: the check covers the folder, so a copy
// of a leftover put in another folder (cp --preserve=xattr, a backup)
// carries a check that fails there; a name made up by another user fails
// for want of the secret; and the file must be of the user who looks (root:
// or of the owner of the file at the name, to whom root gives what it
// writes there), so a file another user puts under a name of ours he saw
// is his, and stays. Beside the name, the rule asks that no living writer holds the
// file: each writer holds its temporary locked from the moment it can be
// seen, and a writer that finds its new file taken by a clean-up (in the
// instant between making it and locking it) leaves it and makes another.
//
// The forms older versions left (steady names with a mark in an extended
// attribute, records beside the name, unkeyed checked names) are resolved
// by OlderLeftovers.
#include "platform/system/UniqueFd.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace platform {

// The folders whose leftovers one job (a duplicate, an extraction) has
// removed already, so that each is read once however many files go into
// it. Shared by the job's threads.
class SweptFolders {
public:
    // True the first time `folderFd`'s folder is asked about.
    bool first(int folderFd);

private:
    std::mutex m_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

class OwnTemporaries {
public:
    // The extended attributes older versions marked their temporaries with
    // (still read to resolve what they left; never copied with a file).
    static constexpr const char* kMarkAttribute = "user.vantorel.temporary";
    static constexpr const char* kRootMarkAttribute = "trusted.vantorel.temporary";

    // ---- Naming ----
    // "." + the name (cut, at a character's boundary, so the whole stays
    // within NAME_MAX) + suffix.
    static std::string hiddenName(const std::string& name, const std::string& suffix);
    // The temporary name of `name` for the attempt (0-3: the steady ones,
    // then random ones) in the folder open at `folderFd`, where the
    // temporary is made. Empty when the folder can't be looked at.
    static std::string nameFor(int folderFd, const std::string& name, unsigned attempt);
    // Makes a temporary of `name` there, exclusively, 0600, locked; its
    // name in `made`. Invalid (errno set) when none could be made.
    static UniqueFd make(int folderFd, const std::string& name, std::string& made);

    // ---- Recognising and cleaning: the one rule ----
    // Removes `entry` from the folder when it is provably a leftover of ours:
    // a temporary name whose check holds for this folder, holding a regular
    // file of ours (root: or of the owner of `atName`, the file at the name
    // it stands beside, as root gives the files it writes to that owner)
    // that no one holds.
    static bool removeIfLeft(int folderFd, const std::string& entry, const struct stat* atName = nullptr);
    // The rule applied to the steady names of `name`: what killed writers of
    // that name left, found without reading the folder.
    static void removeLeftoversOf(int folderFd, const std::string& name);

    // ---- Helpers of the rule, shared with the older forms' ----
    // A mark in an extended attribute (root's too, when run as root: a file
    // root writes may be given to another user), only ever beside the name:
    // it says what an exchange under way may leave (ReplacingFile). False
    // where it could not be set.
    static bool setMark(int fd, const std::string& text);
    // The mark this process may believe: root's, or the user's own on the
    // user's own file. Empty otherwise.
    static std::string markOf(int fd);
    static void clearMark(int fd);
    // "device:inode", as a mark names a file.
    static std::string identityText(dev_t device, ino_t inode);
    // The file's device, inode and birth time where kept, as its mark names
    // it: a copy that kept its attributes (cp --preserve=xattr) is another
    // inode, born at another time. Empty where it can't be read.
    static std::string selfIdentity(int fd);
    // Whether what `st` describes may be ours at all: a regular file of the
    // user who reads it.
    static bool ours(const struct stat& st);
    // Opens the regular file at `name` without following a link or
    // blocking; `st` describes what is open. Invalid when it is not one.
    static UniqueFd openRegular(int folderFd, const std::string& name, struct stat& st);
    // Held from now on by this writer: no one takes it for a leftover.
    static void hold(int fd);
    static void release(int fd);
    // Whether no living writer holds the file open at `fd`. The lock is
    // kept until `fd` is closed, so that no writer takes it up meanwhile.
    static bool abandoned(int fd);
    // Removes `name` if it still holds the file `st` describes, never another
    // file put there meanwhile. On its way it has a temporary name of `base`.
    static bool removeIfSame(int folderFd, const std::string& name, const struct stat& st, const std::string& base);
};

}  // namespace platform
