#pragma once
// The system's user and group names from NSS (getpwent / getgrent), one
// name a line, each line ended by a carriage return: what the owner and
// group menus are filled from; and the accounts a group is the primary one
// of, which no group's member list shows.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class AccountNames {
public:
    static std::string users();
    static std::string groups();
    // The ids of the accounts whose primary group is `gid`; nothing when the
    // list could not be read to its end.
    static std::optional<std::vector<uid_t>> withPrimaryGroup(gid_t gid);
};

}  // namespace platform
