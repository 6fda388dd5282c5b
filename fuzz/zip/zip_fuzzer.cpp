// libFuzzer target: any bytes as an archive, every entry extracted; then the
// same bytes opened for writing, changed, compacted and read back.
#include <cstddef>
#include <cstdint>

#include "FuzzExtractAll.h"
#include "FuzzRewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzzip::extractAll(data, size);
    fuzzzip::rewriteAll(data, size);
    return 0;
}
