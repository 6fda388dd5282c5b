#pragma once
// A line for the developer when something failed in a way the user's message
// does not tell apart: where it happened and what the exception said. The
// user's own text never changes for it.
#include <string_view>

namespace platform {

// Writes "vantorel: SITE: DETAIL" as one line to standard error when the
// environment variable VANTOREL_DEBUG is set (and not empty) at start;
// otherwise does nothing. Control characters in either part are written as
// \xNN, so a file name cannot rewrite the developer's terminal. Safe from
// any thread: the line goes out in one write.
void debugLog(std::string_view site, std::string_view detail);

// Whether debugLog writes: decided once, when the program starts.
bool debugLogEnabled();

}  // namespace platform
