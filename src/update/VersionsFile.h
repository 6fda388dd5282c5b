#pragma once
// The maker's versions file: one program a line, "name;version;date". Lines
// end in CR, LF or CRLF; the text is used as received, byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

class VersionsFile {
public:
    explicit VersionsFile(std::string text) : text_(std::move(text)) {}

    // The lines, without their ends. An empty line between two line ends is
    // kept (it matches no program); a final line end opens no further line.
    std::vector<std::string_view> lines() const;

    // The first line whose first field is `name`.
    std::optional<std::string> lineFor(std::string_view name) const;

    // Field `n` (from 1) of a ";"-separated line; empty past the last field.
    static std::string field(std::string_view line, int n);

private:
    std::string text_;
};

}  // namespace update
