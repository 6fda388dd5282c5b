/*
 * Answers a Gestalt-style query: only "sysv" is known, and it yields the fixed version.
 */
#include "platform/system/SystemVersion.h"

namespace platform {

std::int16_t SystemVersion::Gestalt(std::string_view selector, std::int32_t* response) {
    if (selector != "sysv") return kUndefinedSelector;
    if (response) *response = kSystemVersion;
    return kNoErr;
}

}  // namespace platform
