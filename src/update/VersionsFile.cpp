/*
 * Splits the versions file's text into lines and ";"-separated fields, and finds a program's line
 * by its first field. The lines returned are views into text_, so they live only as long as this
 * VersionsFile does.
 */
#include "update/VersionsFile.h"

namespace update {

std::vector<std::string_view> VersionsFile::lines() const {
    std::vector<std::string_view> out;
    const std::string_view all(text_);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            out.push_back(all.substr(start));
            break;
        }
        out.push_back(all.substr(start, end - start));
        // CRLF is taken as one line end, but a lone CR or LF each end a line: "a\r\rb" gives "a",
        // "", "b".
        start = end + ((all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::string VersionsFile::field(std::string_view line, int n) {
    std::size_t start = 0;
    // Skips n-1 separators: field("V;1.2;d", 2) starts at 2, finds the next ';' at 5 and gives
    // "1.2".
    for (int i = 1; i < n; ++i) {
        const std::size_t sep = line.find(';', start);
        if (sep == std::string_view::npos) return {};
        start = sep + 1;
    }
    const std::size_t end = line.find(';', start);
    return std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::optional<std::string> VersionsFile::lineFor(std::string_view name) const {
    // Names and versions compare byte for byte: "vantorel" is not our line,
    // and "V1.3.5" is another version than "v1.3.5".
    for (std::string_view line : lines()) {
        // The first matching line wins. A line without ';' is its own first field.
        if (field(line, 1) == name) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace update
