#pragma once
// The key under which extraction on several threads reserves a name it
// will write: two names with one key may end as the same item, so their
// entries must take effect one after the other. Keys are coarser than the
// names: a letter's cases are one key, its small forms included (a folder
// may compare names without case, as a USB stick's or a case-folding folder
// does, and such a folder takes "ς" and "σ" as one), and "\" is "-",
// since an entry named with "-" takes its Macintosh name with "\" once
// written.
#include <string>

namespace zip {

class DestinationNameKey {
public:
    static std::string of(const std::string& name);
};

}  // namespace zip
