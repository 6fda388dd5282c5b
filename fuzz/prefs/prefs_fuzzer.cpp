// libFuzzer target: any bytes as a preferences file.
#include <cstddef>
#include <cstdint>

#include "FuzzPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzprefs::decodeAndEncode(data, size);
    return 0;
}
