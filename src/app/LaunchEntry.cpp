/*
 * Splits, checks and builds launcher entries of the form path;name, taking the length limit from
 * the preferences codec.
 */
#include "app/LaunchEntry.h"

#include "app/PrefsCodec.h"

namespace app {

namespace launchEntry {

std::string field(std::string_view entry, int n) {
    if (n < 1) return {};
    std::size_t start = 0;
    // Skips n-1 separators: n=2 on "a;b" starts at index 2 and gives "b", while n=3 finds no
    // second separator and gives "".
    for (int i = 1; i < n; ++i) {
        const auto sep = entry.find(';', start);
        if (sep == std::string_view::npos) return {};
        start = sep + 1;
    }
    const auto end = entry.find(';', start);
    return std::string(entry.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

Refusal check(std::string_view path, std::string_view name) {
    if (path.empty()) return Refusal::Empty;
    if (path.find(';') != std::string_view::npos || name.find(';') != std::string_view::npos) return Refusal::Separator;
    // The 1 counts the separator that make inserts between the two parts.
    if (path.size() + 1 + name.size() > PrefsCodec::kMaxCountedText) return Refusal::TooLong;
    return Refusal::None;
}

std::string make(std::string_view path, std::string_view name) {
    std::string out(path);
    out += ';';
    out += name;
    return out;
}

}  // namespace launchEntry

}  // namespace app
