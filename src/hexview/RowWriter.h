#pragma once
// Writes one edited row back into the very file the view shows, in place and
// without ever changing the file's length.
#include "hexview/HexaDocument.h"

#include <cstdint>

namespace hexview {

class RowWriter {
public:
    enum class Result {
        Written,
        Gone,         // the file shown has no name left: deleted, or replaced by another
        Unmounted,    // its volume was unmounted (lazily) while it was shown
        NotAllowed,   // no permission to write it
        Locked,       // the immutable or append-only attribute
        ReadOnly,     // a read-only volume
        Running,      // a program being run now
        CannotOpen,   // any other reason it cannot be opened for writing
        Changed,      // written, grown or shrunk by someone else since it was shown
        WriteFailed,  // the write itself failed or fell short
    };

    // Writes the first `count` bytes of `bytes` (at most 16) at the offset
    // of row `row`, (row - 1) x 16, with a single pwrite capped by the file's
    // current size, into the file open at `held` (the descriptor the view
    // has held since it showed the file), as long as that file is still as
    // `shown` describes it. Wherever the file was moved to meanwhile, the
    // write lands in it; no name is looked up. On success `*now` (when
    // given) is the file's identity after the write.
    static Result write(int held, const HexFileIdentity& shown, std::int64_t row, const std::uint8_t* bytes, int count,
                        HexFileIdentity* now = nullptr);
};

}  // namespace hexview
