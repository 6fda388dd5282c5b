/*
 * Turns a SystemError into the words shown to a user. A reason of the program's own maps to a
 * fixed sentence, and a kernel errno goes to strerror.
 */
#include "platform/system/SystemError.h"

#include <cstring>

namespace platform {

std::string SystemError::textOf(Reason reason) {
    switch (reason) {
    case Reason::CannotHoldLinks: return "the folder's file system cannot hold links";
    case Reason::NameNotHeld: return "the folder's file system does not allow this name";
    case Reason::NotTheFile: return "another item took the file's name meanwhile";
    case Reason::CannotReplaceSafely: return "The folder's file system cannot replace files safely";
    case Reason::LostConnection: return "the connection was lost";
    case Reason::NameNotResolved: return "the server's name was not found";
    case Reason::FileNotWritable: return "the downloaded file could not be written";
    case Reason::DownloadBusy: return "a download is already running";
    case Reason::TooLarge: return "the download is larger than allowed";
    case Reason::LengthMismatch: return "the download ran past the length announced";
    case Reason::NotShown: return "the item is no longer the one shown";
    case Reason::Stopped: return "the work was stopped";
    case Reason::SourceEnded: return "the source ended before all its bytes were read";
    }
    // Reached only for a value outside the listed reasons, such as one made by a cast, and answers
    // an empty text.
    return {};
}

// The own_ flag picks the branch, not a zero errno, so a default value, which holds no failure,
// still goes to strerror with 0.
std::string SystemError::text() const { return own_ ? textOf(reason_) : std::strerror(kernelError_); }

}  // namespace platform
