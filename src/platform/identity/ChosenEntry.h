#pragma once
// What a dialog hands back: a name in the folder it listed, held, and which
// item the dialog showed at that name. A command acts in that folder on that
// name, and on an item already there only while it is the one shown.
#include "platform/identity/HeldFolder.h"
#include "platform/identity/ItemIdentity.h"

#include <string>

namespace platform {

struct ChosenEntry {
    HeldFolder folder;
    std::string name;  // one component, bytes
    // The item the dialog showed at the name when the user chose it (for a
    // save, the file the user agreed to replace); unknown when there was none.
    ItemIdentity shown;

    // The path shown for it; for messages and for what must be stored as a path.
    std::string path() const { return folder.path() == "/" ? "/" + name : folder.path() + "/" + name; }
};

}  // namespace platform
