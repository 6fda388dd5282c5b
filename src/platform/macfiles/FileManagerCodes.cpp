/*
 * Translates an errno value into the File Manager result code the zip classes report. Zero gives
 * noErr, and any errno not listed falls back to the general ioErr.
 */
#include "platform/macfiles/FileManagerCodes.h"

#include <cerrno>

namespace platform::fm {

std::int16_t codeFromErrno(int err) {
    switch (err) {
    case 0: return noErr;
    case ENOENT:
    case ENOTDIR: return fnfErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENAMETOOLONG: return bdNamErr;
    case EINVAL: return paramErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    default: return ioErr;
    }
}

}  // namespace platform::fm
