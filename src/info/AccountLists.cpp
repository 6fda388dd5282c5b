/*
 * Splits a listing at carriage returns into sorted names, skipping any that start with an
 * underscore.
 */
#include "info/AccountLists.h"

#include <algorithm>

namespace info {

std::vector<std::string> AccountLists::parse(const std::string& output) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t cr = output.find('\r', start);
        if (cr == std::string::npos) break;
        std::string name = output.substr(start, cr - start);
        // The empty check comes first so name[0] is never read, and empty lines are kept.
        if (name.empty() || name[0] != '_') names.push_back(std::move(name));
        start = cr + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace info
