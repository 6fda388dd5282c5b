#pragma once
// Where a benchmark works and how big it makes its data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchsupport {

// A folder of this run's own in the temporary folder, made if missing:
// "vantorel-bench-WHAT-PID". The benchmark removes it.
inline std::filesystem::path scratchFolder(const std::string& what,
                                           const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    const std::filesystem::path dir = base / ("vantorel-bench-" + what + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A size the person may choose in the environment; `fallback` when unset.
inline std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

} // namespace benchsupport
