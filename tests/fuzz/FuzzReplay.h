#pragma once
// Replays what a fuzz target keeps, under the normal build: its seed corpus
// and every input it ever crashed on. A target without a corpus is a broken
// checkout or a wrong path, never a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzreplay {

using Target = std::function<void(const std::uint8_t*, std::size_t)>;

// The regular files of `folder`, in name order; none when it is missing.
inline std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        if (item.is_regular_file()) out.push_back(item.path());
    std::sort(out.begin(), out.end());
    return out;
}

inline void replay(const std::vector<std::filesystem::path>& inputs, const Target& target) {
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream f(path, std::ios::binary);
        ASSERT_TRUE(f) << "cannot read " << path;
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

// Every seed of `targetDir`/corpus, then every kept crash of
// `targetDir`/regressions. Fails when the corpus holds nothing.
inline void replayCorpusAndKeptCrashes(const std::filesystem::path& targetDir, const Target& target) {
    const auto seeds = inputsIn(targetDir / "corpus");
    ASSERT_FALSE(seeds.empty()) << (targetDir / "corpus") << " holds no input to replay";
    replay(seeds, target);
    replay(inputsIn(targetDir / "regressions"), target);
}

}  // namespace fuzzreplay
