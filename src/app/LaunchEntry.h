#pragma once
// A launcher entry is one text: the application's absolute path, ";", and the
// name shown in the menu. Nothing is escaped, so a ";" inside either part
// would split it: such parts are refused where an entry is made, and entries
// already stored are read field by field as they stand.
#include <string>
#include <string_view>

namespace app {

namespace launchEntry {

// The n-th ";"-separated field (from 1); "" when there are fewer fields.
std::string field(std::string_view entry, int n);
inline std::string path(std::string_view entry) { return field(entry, 1); }
inline std::string name(std::string_view entry) { return field(entry, 2); }

enum class Refusal {
    None,
    Separator,  // the path or the name holds ";"
    TooLong,    // the entry would not fit its length byte in the file
    Empty,      // no path
};
Refusal check(std::string_view path, std::string_view name);

// path ";" name, unchecked.
std::string make(std::string_view path, std::string_view name);

}  // namespace launchEntry

}  // namespace app
