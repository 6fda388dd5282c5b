#pragma once
// What a writer leaves hidden beside a name, told for certain from a user's
// file without an extended attribute: on file systems that keep none (exFAT
// through FUSE as a USB disk mounts, vfat, some network ones) the writer
// keeps a record beside the name, at a steady hidden name of its own, and
// holds it locked while it lives. The record names the writer's temporary
// and, while a file is taken out of the name to be replaced, where that file
// went and whether the new one is in place yet. A record its writer no
// longer holds was left by a killed writer: the next writer of the name (or
// anyone cleaning up after it) undoes what it says and removes it. A record
// is only ever taken for ours when it is a regular file of our user, in the
// record's own form; a file it names is touched only when it is a regular
// file of our user with no other name.
//
// Any writer that gives a file a hidden name on its way to a final one may
// keep one (it needs only a folder descriptor and the final name).
#include "platform/system/UniqueFd.h"

#include <string>

namespace platform {

class LeftoverRecord {
public:
    struct Entries {
        std::string temporary;  // the writer's own file, hidden
        std::string aside;      // the file taken out of the name, hidden
        // The temporary is being moved onto the name: once it is no longer
        // under its own name, it is at the name, and the file aside was
        // replaced.
        bool placed = false;
    };

    // The record's name for writers of `name`.
    static std::string nameFor(const std::string& name);

    LeftoverRecord() = default;
    LeftoverRecord(const LeftoverRecord&) = delete;
    LeftoverRecord& operator=(const LeftoverRecord&) = delete;
    ~LeftoverRecord() = default;  // a record not removed stays, as a kill leaves it

    // Makes the record of a writer of `name` in the folder (borrowed, must
    // outlive this), locked for as long as this object lives. False when none
    // can be made: another living writer of the name keeps one, or the
    // folder takes no new file.
    bool open(int folderFd, const std::string& name);
    bool valid() const { return fd_.valid(); }
    const Entries& entries() const { return entries_; }
    // Says what the record says from now on, in one write. False when it
    // could not be written: the caller must not take a step it can't undo.
    bool note(const Entries& entries);
    // The writer is done: it leaves nothing behind.
    void remove();

    // Undoes what a killed writer of `name` left, as its record says: the
    // file it took out of the name goes back while the name is free (or goes,
    // when the new file took the name), its temporary goes, and so does the
    // record. Nothing happens while the writer lives.
    static void undoAbandoned(int folderFd, const std::string& name);

private:
    int folderFd_ = -1;
    std::string recordName_;
    UniqueFd fd_;
    Entries entries_;
};

}  // namespace platform
