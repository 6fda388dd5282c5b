/*
 * Builds each debug line in a string, escaping control bytes, and writes it to standard error with
 * one writeFull call. Whether to write at all is read from the environment once and cached in a
 * function-local static.
 */
#include "platform/system/DebugLog.h"

#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool readSwitch() {
    const char* v = std::getenv("VANTOREL_DEBUG");
    // An empty value counts as off.
    return v && *v;
}

// Read before main: a later change of the environment (a test, a child's
// setup) changes nothing.
[[maybe_unused]] const bool kStartSwitch = debugLogEnabled();

void appendVisible(std::string& line, std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x1F and DEL become \xNN; bytes above 0x7F pass unchanged, so multibyte
        // UTF-8 text is kept as it is.
        if (b < 0x20 || b == 0x7F) {
            line += "\\x";
            HexDigits::appendByte(line, b);
        } else {
            line += c;
        }
    }
}

}  // namespace

bool debugLogEnabled() {
    static const bool on = readSwitch();
    return on;
}

void debugLog(std::string_view site, std::string_view detail) {
    if (!debugLogEnabled()) return;
    std::string line = "vantorel: ";
    appendVisible(line, site);
    line += ": ";
    appendVisible(line, detail);
    line += '\n';
    writeFull(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
