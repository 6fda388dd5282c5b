// The AppleDouble fuzzer's seeds and kept crashes, read and rewritten under
// the normal build with the same properties checked.
#include "FuzzAppleDouble.h"
#include "FuzzReplay.h"

TEST(AppleDoubleFuzzReplay, KeptCrashesNoLongerCrash) {
    fuzzreplay::replayCorpusAndKeptCrashes(VANTOREL_FUZZ_DIR "/appledouble", fuzzappledouble::readAndRewrite);
}
