#pragma once
// The folders the program knows by role, as absolute POSIX paths.
#include <string>

namespace platform {

struct SpecialFolders {
    // $XDG_CONFIG_HOME, else ~/.config: where the preferences file lives.
    static std::string Preferences();
    static std::string home();
    // The XDG user folders, with their usual fallbacks under the home folder.
    // The desktop folder may not exist.
    static std::string Desktop();
    static std::string downloads();
    static std::string Applications();
};

}  // namespace platform
