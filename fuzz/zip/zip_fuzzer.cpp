// libFuzzer target: any bytes as an archive, every entry extracted.
#include <cstddef>
#include <cstdint>

#include "FuzzExtractAll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzzip::extractAll(data, size);
    return 0;
}
