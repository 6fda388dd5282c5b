// The preferences fuzzer's seeds and kept crashes, patched, decoded and
// written back under the normal build with the same properties checked.
#include "FuzzPrefs.h"
#include "FuzzReplay.h"

TEST(PrefsFuzzReplay, KeptCrashesNoLongerCrash) {
    fuzzreplay::replayCorpusAndKeptCrashes(VANTOREL_FUZZ_DIR "/prefs", fuzzprefs::decodeAndEncode);
}
