#pragma once
// Bytes as upper-case hexadecimal digits, two a byte and nothing between:
// the inner loop of a raw dump, where the text of a large file is made as
// fast as the page cache takes it. Several ways of doing it, the fastest
// this processor runs picked once; each can be asked for by name, so that
// every one is checked against the others wherever it can run.
#include <cstddef>

namespace browser {

enum class RawHexWay { Portable, Sse2, Avx2 };

// Whether this build and this processor can run `way`.
bool rawHexWayAvailable(RawHexWay way);

// Writes 2 * size characters at `out`, the fastest available way.
void writeRawHex(const unsigned char* data, std::size_t size, char* out);
// The same in a given way, which must be available.
void writeRawHex(const unsigned char* data, std::size_t size, char* out, RawHexWay way);

}  // namespace browser
