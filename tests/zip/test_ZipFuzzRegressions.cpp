// Every input the fuzzer ever crashed on, and the fuzzer's seed archives,
// replayed through the same open-and-extract and rewrite paths under the
// normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzExtractAll.h"
#include "FuzzRewrite.h"

namespace {

void replayFolder(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        SCOPED_TRACE(item.path().string());
        std::ifstream f(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        fuzzzip::extractAll(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        fuzzzip::rewriteAll(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace

TEST(ZipFuzzRegressions, KeptCrashesNoLongerCrash) { replayFolder(VANTOREL_FUZZ_DIR "/regressions"); }

TEST(ZipFuzzRegressions, SeedArchivesExtract) { replayFolder(VANTOREL_FUZZ_DIR "/corpus"); }
