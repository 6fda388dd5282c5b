#pragma once
// Where the program's packaged pictures and sounds live.
//
// A program run from the build tree has bin/ and Resources/ side by side; an
// installed one has <prefix>/bin and <prefix>/share/vantorel. Both are found
// from the executable's own location, never from the current directory or the
// environment, so a stray "Resources" folder elsewhere cannot stand in.
#include <string>
#include <vector>

namespace platform {

class ResourcesFolder {
public:
    // The first existing folder of candidates(), or "" when there is none.
    // Looked up afresh at each call: a folder that appears later is found.
    static std::string path();

    // The folders to try for an executable living in `exeDir`, best first.
    static std::vector<std::string> candidates(const std::string& exeDir);

    // The first existing folder of candidates(exeDir), or "".
    static std::string find(const std::string& exeDir);

    // The folder holding the running executable, or "" when it cannot be read.
    static std::string executableFolder();

    // Tests point the lookup at a folder of their own; "" restores the real
    // lookup. A pointed-at folder that does not exist gives "" like a missing one.
    static void setOverride(std::string folder);
};

}  // namespace platform
