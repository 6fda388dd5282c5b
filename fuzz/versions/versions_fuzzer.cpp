// libFuzzer target: any bytes as the maker's versions file.
#include <cstddef>
#include <cstdint>

#include "FuzzVersions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzversions::readThroughCache(data, size);
    return 0;
}
