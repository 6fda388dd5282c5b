// The versions file fuzzer's seeds and kept crashes, read through the cache
// under the normal build with the same properties checked.
#include "FuzzReplay.h"
#include "FuzzVersions.h"

TEST(VersionsFuzzReplay, KeptCrashesNoLongerCrash) {
    fuzzreplay::replayCorpusAndKeptCrashes(VANTOREL_FUZZ_DIR "/versions", fuzzversions::readThroughCache);
}
