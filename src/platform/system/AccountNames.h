#pragma once
// The system's user and group names from NSS (getpwent / getgrent), one
// name a line, each line ended by a carriage return: what the owner and
// group menus are filled from.
#include <string>

namespace platform {

class AccountNames {
public:
    static std::string users();
    static std::string groups();
};

}  // namespace platform
