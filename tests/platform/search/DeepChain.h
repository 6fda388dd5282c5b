#pragma once
// A chain of nested folders, each named "d", deeper than any path may be:
// made and removed through descriptors only, one level at a time.
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace searchtest {

// Makes `depth` folders, each inside the one before, under `top`.
inline bool makeChain(const std::string& top, int depth) {
    platform::UniqueFd cur(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; cur && i < depth; ++i) {
        if (::mkdirat(cur.get(), "d", 0755) != 0) break;
        cur = platform::UniqueFd(::openat(cur.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (i + 1 == depth) return cur.valid();
    }
    return false;
}

// Removes the chain under `top`: down to its last level, then up through
// "..", removing each level from its parent, so no path ever grows long.
inline void removeChain(const std::string& top) {
    platform::UniqueFd cur(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return;
    long depth = 0;
    for (int next; (next = ::openat(cur.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++depth)
        cur.reset(next);
    for (; depth > 0; --depth) {
        cur = platform::UniqueFd(::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!cur || ::unlinkat(cur.get(), "d", AT_REMOVEDIR) != 0) break;
    }
}

}  // namespace searchtest
