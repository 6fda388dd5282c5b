#pragma once
// How an item's name splits into a base name and an extension part, and the
// names built on it: a dated duplicate and a suggested dump file.
#include <cstdint>
#include <string>

namespace browser {

struct NameParts {
    std::string base;
    std::string extensionPart;  // "." and the extension, or empty
    bool operator==(const NameParts&) const = default;
};

class BaseName {
public:
    // `extension` is what the extension query answered for the item (no dot;
    // empty when the name has none). The base name ends before the first
    // occurrence of "." + extension. When that text does not occur in the
    // name at all, the whole name is the base and there is no extension part.
    static NameParts split(const std::string& name, const std::string& extension);

    // base, "_", day of the year, "-", tick count, extension part; past the
    // first attempt (a name already taken), "-" and the attempt number follow
    // the tick count: Report_346-512.pdf, then Report_346-512-2.pdf.
    static std::string duplicateName(const NameParts& parts, int dayOfYear, std::uint32_t ticks, int attempt = 1);

    // base, " (hexa)", ".txt".
    static std::string dumpName(const NameParts& parts);
};

}  // namespace browser
