/*
 * Builds names from an item's name split at its extension; each function only joins strings.
 */
#include "browser/BaseName.h"

namespace browser {

NameParts BaseName::split(const std::string& name, const std::string& extension) {
    if (extension.empty()) return {name, {}};
    const std::string part = "." + extension;
    // Example: split("a.txt.bak.txt", "txt") finds ".txt" at 1 and yields {"a", ".txt"}, so
    // ".bak.txt" is dropped.
    const std::size_t at = name.find(part);
    if (at == std::string::npos) return {name, {}};
    return {name.substr(0, at), part};
}

std::string BaseName::duplicateName(const NameParts& parts, int dayOfYear, std::uint32_t ticks, int attempt) {
    std::string n = parts.base + "_" + std::to_string(dayOfYear) + "-" + std::to_string(ticks);
    if (attempt > 1) n += "-" + std::to_string(attempt);
    return n + parts.extensionPart;
}

std::string BaseName::dumpName(const NameParts& parts) { return parts.base + " (hexa)" + ".txt"; }

}  // namespace browser
