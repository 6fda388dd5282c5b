#pragma once
// Writes one edited row back into the file it was read from, in place and
// without ever changing the file's length.
#include "hexview/HexaDocument.h"

#include <cstdint>
#include <string>

namespace hexview {

class RowWriter {
public:
    enum class Result {
        Written,
        CannotOpen,   // gone, a link, no permission, read-only file system
        NotRegular,   // replaced by something that is not a regular file
        Changed,      // not the file that was loaded any more (moved, rewritten, resized)
        WriteFailed,  // the write itself failed or fell short
    };

    // Writes the first `count` bytes of `bytes` (at most 16) at the offset
    // of row `row`, (row - 1) x 16, with a single pwrite capped by the file's
    // current size, after checking that `path` still names the file
    // `loaded` describes. On success `*now` (when given) is the file's
    // identity after the write.
    static Result write(const std::string& path, const HexFileIdentity& loaded, std::int64_t row,
                        const std::uint8_t* bytes, int count, HexFileIdentity* now = nullptr);
};

}  // namespace hexview
