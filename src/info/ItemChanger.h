#pragma once
// Writes the properties the user changed in the information panel, on the
// item the panel shows and no other.
//
// The panel holds the item it displayed (a descriptor pins its inode) and
// every change acts through that hold; a save whose item no longer bears the
// name it was shown with changes nothing. Only what the user changed from
// what was shown is written, never a value read again since (a chown to the
// same owner would clear the set-user bits on Linux, and a value read again
// could be another item's). A refusal leaves that property as it was, the
// others are still tried, and every refusal is reported in words a user
// understands, naming its real cause.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/system/SystemError.h"

namespace info {

struct MainChanges {
    bool locked = false;
    std::string name;
    bool extensionHidden = false;
    bool hidden = false;
};

struct AuthorizationChanges {
    std::uint32_t mode = 0;  // the twelve bits
    // Bits kept from the item's mode as it is: those of boxes the user did
    // not change from what was shown, or could not change.
    std::uint32_t keepMask = 0;
    std::optional<std::string> owner;  // nullopt: leave as it is
    std::optional<std::string> group;
};

struct ChangeReport {
    // One sentence for each refusal, in the order the changes were tried.
    std::vector<std::string> refusals;
    // The item as it is named after the save (a rename moves it).
    platform::FolderItem item;
    bool ok() const { return refusals.empty(); }
    std::string message() const;
};

class ItemChanger {
public:
    // A name the rename accepts: not empty, not "." or "..", no "/" or NUL.
    static bool validName(const std::string& name);

    // The four values of the held item as they are, read through the hold.
    static MainChanges current(const platform::HeldItem& held);

    // Writes each value of `wanted` that differs from `shown`: an unlock
    // first, then the name, the extension flag and the visibility, and a
    // lock last, so that a locked item is never asked to change.
    static ChangeReport saveMain(platform::HeldItem& held, const MainChanges& shown, const MainChanges& wanted,
                                 bool isVolume);
    // Owner and group, then the mode bits (after a chown, so the set-user and
    // set-group bits chosen stand). The start-up volume is never written.
    static ChangeReport saveAuthorizations(platform::HeldItem& held, const AuthorizationChanges& c,
                                           bool isStartupVolume);

    // The words for a refusal of `what` with errno `err`; `inFolder` when
    // the refused call changes the folder that holds the item (a rename, its
    // list of hidden items) rather than the item itself.
    static std::string refusal(const std::string& what, platform::SystemError err, bool inFolder = false);
};

}  // namespace info
