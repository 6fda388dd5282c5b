#pragma once
// The names offered by the owner and group menus.
#include <string>
#include <vector>

namespace info {

class AccountLists {
public:
    // The names of a listing whose lines end with a carriage return: every
    // line that has its end (a last line without one is not taken), taken
    // whole, empty ones included, except those beginning with "_" (the
    // system's service accounts); in ascending byte order.
    static std::vector<std::string> parse(const std::string& output);
};

}  // namespace info
