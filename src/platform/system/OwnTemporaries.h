#pragma once
// The one way our writers name, mark, recognise and clean the hidden files
// they keep beside a user's file on its way to a name, and the one place
// that decides that such a file is provably ours, to be removed.
//
// A hidden name alone proves nothing: anyone may give a file any name, and
// anyone who may write a file may set its user attributes. A leftover is
// ours only when it is a regular file of the user who looks (or, for root,
// carries root's mark, in the attribute namespace only root can write), no
// living writer holds it locked, and it says it is a writer's in one of the
// forms below. Each writer holds its hidden file locked while it lives.
//
// The forms, all kept readable, since a run killed by an older version may
// have left any of them:
//  - a steady hidden name of the final name (".name.N.tmp"), marked with an
//    extended attribute that names the hidden name and the file's own
//    identity (ReplacingFile), so a later writer of that name finds what a
//    killed one left by trying a few names, whatever the folder's size;
//  - where the file system keeps no extended attributes (exFAT, FAT, some
//    network file systems), a record at a steady hidden name beside the
//    name (LeftoverRecord), which also keeps the way back of a replacement
//    under way;
//  - a checked name (".name.~<random>-<check>.vtmp"), whose last part is a
//    check of the rest, so that it is told from a user's file of a similar
//    name without an attribute (NewFile); those are found by reading the
//    folder once per job, as they are made in bulk.
#include "platform/system/UniqueFd.h"

#include <sys/stat.h>

#include <string>

namespace platform {

class OwnTemporaries {
public:
    // The extended attribute a temporary is marked with, and root's.
    static constexpr const char* kMarkAttribute = "user.vantorel.temporary";
    static constexpr const char* kRootMarkAttribute = "trusted.vantorel.temporary";

    // ---- Naming ----
    // "." + the name (cut so the whole stays within NAME_MAX) + suffix:
    // hidden while it lives.
    static std::string hiddenName(const std::string& name, const std::string& suffix);
    // A fresh checked name for a temporary of `name`.
    static std::string checkedName(const std::string& name);
    // Whether `entry` has the form of a checked name.
    static bool isCheckedName(const std::string& entry);

    // ---- Marking ----
    // Sets the mark (root's too, when run as root: a file root writes may be
    // given to another user before it has a name). False, errno set, where
    // the user's mark could not be set.
    static bool setMark(int fd, const std::string& text);
    static void clearMark(int fd);
    // The mark this process may believe: root's, or the user's own on the
    // user's own file. Empty otherwise.
    static std::string markOf(int fd);

    // ---- Recognising ----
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

    // ---- Cleaning ----
    // Removes `name` if it still holds the file `st` describes (only the
    // instant between the look and the unlink is left open).
    static bool removeIfSame(int folderFd, const std::string& name, const struct stat& st);
    // Removes the checked-name temporaries killed writers left in the folder
    // (read once, whatever its size): ours, held by no writer, and untouched
    // for a minute (a writer may have made one an instant ago and be about
    // to lock it).
    static void sweepCheckedNames(int folderFd);
};

}  // namespace platform
