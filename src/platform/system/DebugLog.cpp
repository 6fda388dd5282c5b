#include "platform/system/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

bool debugLogEnabled() {
    const char* v = std::getenv("VANTOREL_DEBUG");
    return v && *v && std::string_view(v) != "0";
}

void debugLog(std::string_view site, std::string_view detail) {
    if (!debugLogEnabled()) return;
    // One write a line, so that lines of several threads do not mix.
    std::string line = "vantorel: ";
    line.append(site).append(": ").append(detail).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
