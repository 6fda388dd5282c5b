#pragma once
// Saves the hexadecimal dump of one regular file into a chosen file. The
// source is read by chunks and never changed; the dump is written to a
// temporary file beside the target and renamed over it only when complete,
// so a failure or a stop leaves any earlier file of that name whole.
#include "browser/HexDumpFormatter.h"
#include "platform/identity/ChosenEntry.h"
#include "platform/system/SystemError.h"
#include "platform/system/WorkControl.h"

namespace browser {

class HexDumpFile {
public:
    enum class Status {
        Saved,
        SourceNotRegular,  // a folder, link, device, pipe or socket
        SourceUnreadable,
        NotShown,        // refused before any dump: the file found is not the one shown
        TargetIsSource,  // the chosen file is the dumped file itself
        TargetUnwritable,
        // The name no longer holds what the dialog showed there (another file
        // put in its place, or one made where the name was free): nothing replaced
        TargetNotShown,
        Stopped,  // a stop was asked before the dump was complete: nothing written
    };
    struct Result {
        Status status = Status::Saved;
        platform::SystemError error;  // where one applies
    };

    // Dumps the source open for reading (borrowed, read from its start: the
    // file held since the command began, whatever its name leads to now)
    // into the name chosen in the folder the dialog held. A file at that
    // name is replaced only while it is the one the dialog showed; where
    // the dialog showed none, nothing at the name is ever replaced. The
    // control's total is the file's length, and it advances by the bytes dumped.
    static Result save(int sourceFd, const platform::ChosenEntry& target, HexDumpFormatter::Layout layout,
                       platform::WorkControl* control = nullptr);
};

}  // namespace browser
