// Every input the fuzzer ever crashed on, and the fuzzer's seed archives,
// replayed through the same open-and-extract and rewrite paths under the
// normal build.
#include <gtest/gtest.h>

#include "FuzzExtractAll.h"
#include "FuzzReplay.h"
#include "FuzzRewrite.h"

namespace {

void extractAndRewrite(const std::uint8_t* data, std::size_t size) {
    fuzzzip::extractAll(data, size);
    fuzzzip::rewriteAll(data, size);
}

}  // namespace

// The corpus holds inputs kept from long fuzzing runs, so it is replayed
// with the crashes: a missing corpus fails instead of passing on nothing.
TEST(ZipFuzzRegressions, KeptCrashesNoLongerCrash) {
    fuzzreplay::replayCorpusAndKeptCrashes(VANTOREL_FUZZ_DIR, extractAndRewrite);
}

TEST(ZipFuzzRegressions, SeedArchivesExtract) {
    const auto seeds = fuzzreplay::inputsIn(VANTOREL_FUZZ_DIR "/corpus");
    ASSERT_FALSE(seeds.empty()) << "no seed archive to replay";
    fuzzreplay::replay(seeds, extractAndRewrite);
}
