#pragma once
// A folder a dialog lists, held by a descriptor from the moment it is
// listed, with the path it is shown under. Whatever the dialog hands on
// (a name saved into it, an entry chosen in it) is taken relative to this
// very folder, never to what its path leads to by the time the dialog
// closes: a folder on the way swapped for a link meanwhile changes nothing.
#include "platform/identity/ItemIdentity.h"
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

#include <cerrno>
#include <string>

namespace platform {

class HeldFolder {
public:
    // Holds nothing: error() is ENOENT.
    HeldFolder() = default;
    HeldFolder(HeldFolder&&) = default;
    HeldFolder& operator=(HeldFolder&&) = default;

    // The folder a path names now (links on the way followed): for the
    // places that start from a path (one the user typed, a folder the
    // program names). Everything after starts from the folder held here.
    static HeldFolder open(const std::string& absolutePath);
    // Holds the folder open at `folderFd` (borrowed, duplicated; a path-only
    // descriptor will do), shown as `path`.
    static HeldFolder of(int folderFd, std::string path);

    // The folder `name` inside this one, never through a link at that name;
    // with `expected` known, only while it is that very folder (NotShown else).
    HeldFolder child(const std::string& name, const ItemIdentity* expected = nullptr) const;
    // The folder holding this one, as the file system has it now.
    HeldFolder parent() const;
    // A second hold on the same folder.
    HeldFolder duplicate() const;
    // The folder a path the user typed names: an absolute one as open()
    // takes it, a relative one from this folder; links on the way are
    // followed, as the user's own path. Everything after starts from the
    // folder held here.
    HeldFolder openTyped(const std::string& path) const;

    bool valid() const { return fd_.valid(); }
    SystemError error() const { return error_; }
    // The descriptor (O_PATH, borrowed): every *at call of a command takes it.
    int fd() const { return fd_.get(); }
    // The path shown for it; only ever shown, never opened again.
    const std::string& path() const { return path_; }
    const ItemIdentity& identity() const { return identity_; }
    // Where the held folder is now, every link on the way resolved, as the
    // kernel names it; empty when it has no name any more (removed).
    std::string pathNow() const;
    // A descriptor for reading its entries, opened from the hold.
    UniqueFd openForListing(SystemError& err) const;

private:
    HeldFolder(UniqueFd fd, std::string path, SystemError error);

    UniqueFd fd_;
    std::string path_;
    ItemIdentity identity_;
    SystemError error_ = ENOENT;
};

}  // namespace platform
