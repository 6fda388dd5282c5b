#include "browser/HexDumpFormatter.h"

#include "browser/RawHexDigits.h"
#include "platform/system/HexDigits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace browser {

namespace {

constexpr std::size_t kLineWidth = 16;
// The longest line: a sixteen-digit offset, then 71 characters.
constexpr std::size_t kMaxLine = 16 + 71;

// Two digits per byte from one table read.
struct DigitPairs {
    char lower[256][2];
    char shown[256];  // the byte as the character column shows it
    // The byte as a line shows it, two lower-case digits and their space,
    // with one more space so that a single four-byte store writes it.
    char spaced[256][4];
    DigitPairs() {
        const char* L = platform::HexDigits::lower;
        for (int i = 0; i < 256; ++i) {
            lower[i][0] = L[i >> 4];
            lower[i][1] = L[i & 15];
            shown[i] = (i >= 0x20 && i < 0x7F) ? char(i) : '.';
            spaced[i][0] = L[i >> 4];
            spaced[i][1] = L[i & 15];
            spaced[i][2] = ' ';
            spaced[i][3] = ' ';
        }
    }
};
const DigitPairs kDigits;

// Everything of a whole line after its offset, the digits and characters
// left as spaces to be written over.
constexpr char kLineTail[] = "                                                    |                |\n";
constexpr std::size_t kLineTailSize = sizeof kLineTail - 1;
static_assert(kLineTailSize == 71 && kLineTail[52] == '|' && kLineTail[69] == '|');
// Where byte i's two digits go, counted from the end of the offset.
constexpr std::size_t digitColumn(std::size_t i) { return 2 + 3 * i + (i >= 8 ? 1 : 0); }
constexpr std::size_t kCharsColumn = 53;

// The offset in lower-case hexadecimal, at least eight digits.
char* putOffset(std::uint64_t v, char* out) {
    if (v <= 0xFFFFFFFFu) {
        std::memcpy(out, kDigits.lower[(v >> 24) & 0xFF], 2);
        std::memcpy(out + 2, kDigits.lower[(v >> 16) & 0xFF], 2);
        std::memcpy(out + 4, kDigits.lower[(v >> 8) & 0xFF], 2);
        std::memcpy(out + 6, kDigits.lower[v & 0xFF], 2);
        return out + 8;
    }
    char tmp[16];
    std::size_t n = 0;
    while (v) {
        tmp[n++] = platform::HexDigits::lower[v & 15];
        v >>= 4;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return out + n;
}

// How many characters the offset `v` takes: eight digits at least.
unsigned offsetWidth(std::uint64_t v) {
    unsigned digits = 1;
    while (v >>= 4) ++digits;
    return digits < 8 ? 8 : digits;
}

}  // namespace

HexDumpFormatter::HexDumpFormatter(Layout layout, std::uint64_t startOffset) : layout_(layout), offset_(startOffset) {}

std::size_t HexDumpFormatter::maxFeedText(std::size_t size) {
    // Raw text is two characters a byte; a line is at most kMaxLine for every
    // sixteen bytes, with one more line for bytes left over from a past feed.
    return std::max(2 * size, (size / kLineWidth + 1) * kMaxLine);
}

std::optional<std::uint64_t> HexDumpFormatter::textSize(std::uint64_t size) const {
    // No text past 2^63 bytes can be written anyway; past a sixth of 2^64
    // the sum below would wrap.
    if (size > UINT64_MAX / 6) return std::nullopt;
    if (layout_ == Layout::Raw) return 2 * size;
    if (layout_ != Layout::Canonical) return std::nullopt;
    if (size == 0) return 0;
    const std::uint64_t lines = size / kLineWidth, rest = size % kLineWidth;
    // Whole lines: 71 characters after the offset, whose width grows past
    // each power of sixteen from 16^8 on.
    const auto linesBelow = [&](std::uint64_t bound) -> std::uint64_t {
        if (bound <= offset_) return 0;
        return std::min(lines, (bound - offset_ + kLineWidth - 1) / kLineWidth);
    };
    std::uint64_t total = lines * kLineTailSize + 8 * linesBelow(std::uint64_t(1) << 32);
    for (unsigned digits = 9; digits <= 16; ++digits) {
        const std::uint64_t above = linesBelow(std::uint64_t(1) << (4 * (digits - 1)));
        const std::uint64_t below = digits == 16 ? lines : linesBelow(std::uint64_t(1) << (4 * digits));
        total += digits * (below - above);
    }
    if (rest) total += offsetWidth(offset_ + lines * kLineWidth) + kCharsColumn + rest + 2;
    return total + offsetWidth(offset_ + size) + 1;
}

char* HexDumpFormatter::line(const unsigned char* b, char* out) {
    if (layout_ == Layout::CanonicalSqueezed) {
        if (havePrevious_ && std::memcmp(previous_, b, kLineWidth) == 0) {
            if (!starred_) {
                *out++ = '*';
                *out++ = '\n';
            }
            starred_ = true;
            offset_ += kLineWidth;
            return out;
        }
        std::memcpy(previous_, b, kLineWidth);
        havePrevious_ = true;
        starred_ = false;
    }
    // "oooooooo  xx xx xx xx xx xx xx xx  xx xx xx xx xx xx xx xx  |cccccccccccccccc|"
    char* tail = putOffset(offset_, out);
    // Each byte's four characters overwrite the last space of the one before.
    tail[0] = ' ';
    tail[1] = ' ';
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLineWidth; ++i) std::memcpy(tail + digitColumn(i), kDigits.spaced[b[i]], 4);
    tail[kCharsColumn - 1] = '|';
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Signed compares: bytes from 0x80 up are negative, so unprintable too.
    const __m128i printable =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i shown = _mm_or_si128(_mm_and_si128(printable, v), _mm_andnot_si128(printable, _mm_set1_epi8('.')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tail + kCharsColumn), shown);
#else
    for (std::size_t i = 0; i < kLineWidth; ++i) tail[kCharsColumn + i] = kDigits.shown[b[i]];
#endif
    tail[kCharsColumn + kLineWidth] = '|';
    tail[kCharsColumn + kLineWidth + 1] = '\n';
    offset_ += kLineWidth;
    return tail + kLineTailSize;
}

char* HexDumpFormatter::partialLine(const unsigned char* b, std::size_t count, char* out) {
    // A short last line never matches a whole one, and its characters'
    // column ends right after its last byte.
    char* tail = putOffset(offset_, out);
    std::memcpy(tail, kLineTail, kCharsColumn);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(tail + digitColumn(i), kDigits.lower[b[i]], 2);
        tail[kCharsColumn + i] = kDigits.shown[b[i]];
    }
    char* end = tail + kCharsColumn + count;
    *end++ = '|';
    *end++ = '\n';
    offset_ += count;
    return end;
}

std::size_t HexDumpFormatter::feed(const unsigned char* data, std::size_t size, char* out) {
    char* const start = out;
    if (size) fedAny_ = true;
    if (layout_ == Layout::Raw) {
        writeRawHex(data, size, out);
        offset_ += size;
        return 2 * size;
    }
    std::size_t i = 0;
    if (pendingCount_) {
        const std::size_t take = std::min(kLineWidth - pendingCount_, size);
        std::memcpy(pending_ + pendingCount_, data, take);
        pendingCount_ += take;
        i = take;
        if (pendingCount_ < kLineWidth) return 0;
        out = line(pending_, out);
        pendingCount_ = 0;
    }
    for (; i + kLineWidth <= size; i += kLineWidth) out = line(data + i, out);
    if (i < size) {
        std::memcpy(pending_, data + i, size - i);
        pendingCount_ = size - i;
    }
    return std::size_t(out - start);
}

std::size_t HexDumpFormatter::finish(char* out) {
    if (layout_ == Layout::Raw) return 0;
    char* const start = out;
    if (pendingCount_) {
        out = partialLine(pending_, pendingCount_, out);
        pendingCount_ = 0;
    }
    // An empty file gives an empty dump; any other ends with its length.
    if (!fedAny_) return 0;
    out = putOffset(offset_, out);
    *out++ = '\n';
    return std::size_t(out - start);
}

void HexDumpFormatter::feed(const unsigned char* data, std::size_t size, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + maxFeedText(size));
    out.resize(at + feed(data, size, out.data() + at));
}

void HexDumpFormatter::finish(std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + kMaxFinishText);
    out.resize(at + finish(out.data() + at));
}

std::string HexDumpFormatter::format(Layout layout, const std::string& bytes) {
    HexDumpFormatter f(layout);
    std::string out;
    f.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    f.finish(out);
    return out;
}

}  // namespace browser
