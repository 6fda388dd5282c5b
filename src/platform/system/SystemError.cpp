#include "platform/system/SystemError.h"

#include <cstring>

namespace platform {

std::string SystemError::textOf(Reason reason) {
    switch (reason) {
    case Reason::CannotHoldLinks: return "the folder's file system cannot hold links";
    case Reason::NameNotHeld: return "the folder's file system does not allow this name";
    case Reason::NotTheFile: return "another item took the file's name meanwhile";
    case Reason::CannotReplaceSafely: return "The folder's file system cannot replace files safely";
    }
    return {};
}

std::string SystemError::text() const { return own_ ? textOf(reason_) : std::strerror(kernelError_); }

}  // namespace platform
