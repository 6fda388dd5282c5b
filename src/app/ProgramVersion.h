#pragma once
// The running program's version as its build names it ("v1.3.5"): what the
// About box, the preferences stamp and the update check read.
#include <string>

namespace app {

class ProgramVersion {
public:
    static std::string shortText();
};

}  // namespace app
