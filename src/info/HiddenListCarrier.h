#pragma once
// A list of hidden items that was replaced may still be open in another
// program, which goes on appending to it: those lines would be lost with
// the old file. The carrier watches each replaced list on a thread of its
// own and appends every whole line written into it to the folder's list of
// the moment, until no program has the old list open for writing any more.
// Where that can't be told (no lease to be had, as on network file
// systems), the old list is watched for as long as the program runs: a
// line is never dropped because its writer paused. The caller never waits
// for the other program.
//
// When the program ends, a program may still have a replaced list open for
// writing: what it writes there afterwards reaches no list. The carrier
// carries what is there at that moment and tells which folders those lists
// were in, so the user is told rather than losing lines without a word.
#include <optional>
#include <string>
#include <vector>

#include "info/HiddenList.h"

namespace info {

class HiddenListCarrier {
public:
    // Watches the list a change replaced, when there is one.
    static void carry(std::optional<HiddenList::Replaced> replaced);
    // Returns once every line written so far into the replaced lists handed
    // over is carried, and every list known to be written no more let go.
    static void waitUntilCarried();
    // For the program's end: carries what was written into the replaced
    // lists so far and stops watching them. Returns the paths of the
    // folders whose replaced list a program still has open for writing, or
    // may have where that can't be told: what it writes there from now on
    // reaches no list. Waits for the carrier's last look.
    static std::vector<std::string> letGo();
};

}  // namespace info
