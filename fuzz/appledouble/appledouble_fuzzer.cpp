// libFuzzer target: any bytes as an AppleDouble companion, read and rewritten.
#include <cstddef>
#include <cstdint>

#include "FuzzAppleDouble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzappledouble::readAndRewrite(data, size);
    return 0;
}
