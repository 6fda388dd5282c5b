#pragma once
// Copies an item under a new name into a folder: a file with its data,
// mode, date and extended attributes, a link as a link, a folder with
// everything in it. Nothing existing is ever overwritten: each name is
// created exclusively, and a name already taken makes the caller's next
// name be tried. A folder is never copied into itself. A folder's copy stays
// on its file system: a volume mounted inside it is left out and reported
// (EXDEV), as is anything that could not be read or written; a tree of any
// depth is copied with a bounded number of descriptors. A stop asked through
// the control ends the copy before the next item: what is copied stays.
// A file appears under its name only whole, with its mode, date and
// attributes: a copy stopped, failed or killed midway never leaves a part of
// one there (folders made on the way may be left, empty or partly filled).
#include "platform/identity/ShownItem.h"
#include "platform/system/SystemError.h"
#include "platform/system/WorkControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TreeCopier {
public:
    struct Failure {
        std::string path;
        // A refusal of the destination's file system that permission would
        // not explain comes as a reason of ours: CannotHoldLinks for a link
        // on a file system without links (exFAT, FAT), NameNotHeld for a name
        // it can't hold (exFAT and FAT refuse ":", "?", "|" and more).
        SystemError error;
    };
    struct Result {
        bool copied = false;      // the top item was created (its content may be partial: see notCopied)
        bool intoItself = false;  // refused: the target folder lies inside the folder copied
        // Refused: whether the target folder lies outside the folder copied
        // could not be told (a folder on its way up cannot be searched).
        bool placeUnknown = false;
        std::string name;         // the name the copy got
        bool stopped = false;     // a stop was asked before the copy was complete
        std::uint64_t items = 0;  // items copied, the top one included
        std::vector<Failure> notCopied;
    };
    // Copies `sourcePath` into `targetFolder` under nameFor(1), or nameFor(2),
    // nameFor(3)... while a name is taken (at most 1000 tries). An
    // AppleDouble companion "._name" beside the source is copied beside the copy.
    // Each item copied advances the control.
    static Result copy(const std::string& sourcePath, const std::string& targetFolder,
                       const std::function<std::string(int attempt)>& nameFor, WorkControl* control = nullptr);
    // The same for an item found again as it was shown: read from its held
    // folder, and only while its name there still leads to it (NotShown
    // otherwise), into the folder open at `targetFd` (`targetFolder` names
    // it in reports). An item that could not be found again is reported
    // with the finding's error.
    static Result copy(const ShownItem& source, int targetFd, const std::string& targetFolder,
                       const std::function<std::string(int attempt)>& nameFor, WorkControl* control = nullptr);

private:
    static Result copyIn(int srcDir, const std::string& srcName, const std::string& sourcePath,
                         const ItemIdentity* shown, int dstDir, const std::string& targetFolder,
                         const std::function<std::string(int)>& nameFor, WorkControl* control);
};

}  // namespace platform
