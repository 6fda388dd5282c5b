#pragma once
// Saves the hexadecimal dump of one regular file into a chosen file. The
// source is read by chunks and never changed; the dump is written to a
// temporary file beside the target and renamed over it only when complete,
// so a failure or a stop leaves any earlier file of that name whole.
#include "browser/HexDumpFormatter.h"
#include "platform/system/WorkControl.h"

#include <string>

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
        Stopped,  // a stop was asked before the dump was complete: nothing written
    };
    struct Result {
        Status status = Status::Saved;
        int error = 0;  // errno where one applies
    };

    // `sourcePath` and `targetPath` are absolute POSIX paths. The control's
    // total is the file's length, and it advances by the bytes dumped.
    static Result save(const std::string& sourcePath, const std::string& targetPath, HexDumpFormatter::Layout layout,
                       platform::WorkControl* control = nullptr);
    // The same from a source already open for reading (borrowed, read from
    // its start): the file held since the command began, whatever its name
    // leads to now.
    static Result save(int sourceFd, const std::string& targetPath, HexDumpFormatter::Layout layout,
                       platform::WorkControl* control = nullptr);
};

}  // namespace browser
