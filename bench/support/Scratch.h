#pragma once
// Where a benchmark works and how big it makes its data.
#include "platform/system/UniqueFd.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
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

// A scratch folder in VANTOREL_BENCH_DIR when it is set (a folder on a file
// system that shares blocks shows that case), in the temporary folder otherwise.
inline std::filesystem::path workFolder(const std::string& what) {
    const char* chosen = std::getenv("VANTOREL_BENCH_DIR");
    return scratchFolder(what,
                         chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path());
}

// Each of `copies` made anew from `original`, and everything brought to the
// disk, so ours and the peer start each run from the same state.
inline void freshCopies(const std::filesystem::path& original, std::initializer_list<std::filesystem::path> copies) {
    for (const std::filesystem::path& copy : copies) {
        std::filesystem::remove(copy);
        std::filesystem::copy_file(original, copy);
    }
    ::sync();
}

// Brings a file a peer wrote to the disk: a peer that does not sync is timed
// with that time, as ours is.
inline void syncFile(const std::filesystem::path& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

// A size the person may choose in the environment; `fallback` when unset.
inline std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

}  // namespace benchsupport
