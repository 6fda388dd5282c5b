// libFuzzer target: any bytes as the text of a search.
#include <cstddef>
#include <cstdint>

#include "FuzzQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzquery::parseAndAsk(data, size);
    return 0;
}
