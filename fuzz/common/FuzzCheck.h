#pragma once
// A property every input must keep. Broken, it ends the process with what
// broke: libFuzzer keeps the input as a crash, and the replay test under the
// normal build fails on it the same way.
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzzcheck
