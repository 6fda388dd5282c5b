#pragma once
// Lines for developers: what a failure was and where, when the text the user
// sees cannot say it. Written to stderr only when VANTOREL_DEBUG is set in
// the environment (to anything but "" or "0"); silent otherwise.
#include <string_view>

namespace platform {

bool debugLogEnabled();
void debugLog(std::string_view site, std::string_view detail);

}  // namespace platform
