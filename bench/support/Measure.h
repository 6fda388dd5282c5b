#pragma once
// The two measures every benchmark takes of itself.
#include <sys/resource.h>

#include <chrono>

namespace benchsupport {

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// This process's peak resident memory so far.
inline double peakRssMiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace benchsupport
