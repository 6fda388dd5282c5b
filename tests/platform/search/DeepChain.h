#pragma once
// A chain of nested folders, each named "d", deeper than any path may be:
// made and removed through descriptors only, one level at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace searchtest {

// Makes `depth` folders, each inside the one before, under `top`.
inline bool makeChain(const std::string& top, int depth) {
    int cur = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; cur >= 0 && i < depth; ++i) {
        if (::mkdirat(cur, "d", 0755) != 0) break;
        const int next = ::openat(cur, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        cur = next;
        if (i + 1 == depth) {
            ::close(cur);
            return true;
        }
    }
    if (cur >= 0) ::close(cur);
    return false;
}

// Removes the chain under `top`: down to its last level, then up through
// "..", removing each level from its parent, so no path ever grows long.
inline void removeChain(const std::string& top) {
    int cur = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0) return;
    long depth = 0;
    for (int next; (next = ::openat(cur, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++depth) {
        ::close(cur);
        cur = next;
    }
    for (; depth > 0; --depth) {
        const int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        cur = up;
        if (cur < 0 || ::unlinkat(cur, "d", AT_REMOVEDIR) != 0) break;
    }
    if (cur >= 0) ::close(cur);
}

}  // namespace searchtest
