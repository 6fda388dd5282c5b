#pragma once
// Where a benchmark works and how big it makes its data.
#include "support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

// A fresh folder of this run's own, "vantorel-bench-WHAT-XXXXXX", in the
// temporary folder or in `base`. The benchmark may remove it; whatever is
// left goes when the run ends.
inline std::filesystem::path scratchFolder(const std::string& what,
                                           const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    static std::vector<std::unique_ptr<testsupport::ScratchFolder>> made;
    made.push_back(std::make_unique<testsupport::ScratchFolder>("vantorel-bench-" + what, base));
    return made.back()->path();
}

// A size the person may choose in the environment; `fallback` when unset.
inline std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

}  // namespace benchsupport
