// The query fuzzer's seeds and kept crashes, replayed through the same
// parse, clock and evaluation steps under the normal build.
#include "FuzzQuery.h"
#include "FuzzReplay.h"

TEST(QueryFuzzReplay, KeptCrashesNoLongerCrash) {
    fuzzreplay::replayCorpusAndKeptCrashes(VANTOREL_FUZZ_DIR "/query", fuzzquery::parseAndAsk);
}
