/*
 * Turns bytes into upper-case hex text in one of three ways: a 256-entry table of digit pairs, 16
 * bytes a step with SSE2, or 32 a step with AVX2. Each SIMD way hands its tail, shorter than a
 * step, to the next slower way, ending at the table. The way is picked once, on the first call,
 * from what the build and processor allow.
 */
#include "browser/RawHexDigits.h"

#include "platform/system/HexDigits.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Defined only for x86-64 under GCC or Clang, whose target attributes and processor query the SIMD
// ways need.
#define VANTOREL_X86_SIMD 1
#include <immintrin.h>
#endif

namespace browser {

namespace {

struct DigitPairs {
    char pair[256][2];
    DigitPairs() {
        const char* digits = platform::HexDigits::upper;
        for (int i = 0; i < 256; ++i) {
            // Byte 0xA7 gives digits[10] then digits[7]: high nibble first.
            pair[i][0] = digits[i >> 4];
            pair[i][1] = digits[i & 15];
        }
    }
};
const DigitPairs kPairs;

void portable(const unsigned char* data, std::size_t size, char* out) {
    for (std::size_t i = 0; i < size; ++i) std::memcpy(out + 2 * i, kPairs.pair[data[i]], 2);
}

#if defined(VANTOREL_X86_SIMD)
// Every x86-64 processor has SSE2; this is the baseline the build targets.
__attribute__((target("sse2"))) void sse2(const unsigned char* data, std::size_t size, char* out) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    // A nibble becomes '0' plus itself, plus the gap up to 'A' when above 9: 11 gives '0' + 11,
    // then 7 more, which is 'B'.
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), letterGap = _mm_set1_epi8('A' - '0' - 10);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i lo = _mm_and_si128(v, nibble);
        // The 16-bit shift pulls the next byte's low bits into each byte's top; the mask drops
        // them.
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        const __m128i h = _mm_add_epi8(_mm_add_epi8(hi, zero), _mm_and_si128(_mm_cmpgt_epi8(hi, nine), letterGap));
        const __m128i l = _mm_add_epi8(_mm_add_epi8(lo, zero), _mm_and_si128(_mm_cmpgt_epi8(lo, nine), letterGap));
        // Interleaving puts each byte's high digit before its low one; the first eight bytes' 16
        // characters go first.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(h, l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(h, l));
    }
    portable(data + i, size - i, out + 2 * i);
}

// Twice the bytes a step, and a table lookup for each nibble's digit: about
// twice the speed of the SSE2 way, which matters as the raw dump's text
// is made on the thread that writes it.
__attribute__((target("avx2"))) void avx2(const unsigned char* data, std::size_t size, char* out) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // The table is written twice because the byte shuffle looks up within each 128-bit half on its
    // own.
    const __m256i digits =
        _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', '0', '1', '2',
                         '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i h = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        const __m256i l = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, nibble));
        // The unpacks work within each 128-bit half: the first holds bytes
        // 0-7 and 16-23, the second 8-15 and 24-31; the permutes put them
        // back in order.
        const __m256i a = _mm256_unpacklo_epi8(h, l), b = _mm256_unpackhi_epi8(h, l);
        // 0x20 joins the low halves of a and b, the first 32 characters; 0x31 joins the high
        // halves, the next 32.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32), _mm256_permute2x128_si256(a, b, 0x31));
    }
    sse2(data + i, size - i, out + 2 * i);
}
#endif

RawHexWay fastestWay() {
#if defined(VANTOREL_X86_SIMD)
    if (rawHexWayAvailable(RawHexWay::Avx2)) return RawHexWay::Avx2;
    return RawHexWay::Sse2;
#else
    return RawHexWay::Portable;
#endif
}

}  // namespace

bool rawHexWayAvailable(RawHexWay way) {
    switch (way) {
    case RawHexWay::Portable: return true;
#if defined(VANTOREL_X86_SIMD)
    case RawHexWay::Sse2: return true;
    case RawHexWay::Avx2: {
        // Asked of the processor once; later calls reuse the answer.
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
#else
    case RawHexWay::Sse2:
    case RawHexWay::Avx2: return false;
#endif
    }
    return false;
}

void writeRawHex(const unsigned char* data, std::size_t size, char* out) {
    // Chosen on the first call and kept for every later one.
    static const RawHexWay way = fastestWay();
    writeRawHex(data, size, out, way);
}

void writeRawHex(const unsigned char* data, std::size_t size, char* out, RawHexWay way) {
    switch (way) {
#if defined(VANTOREL_X86_SIMD)
    case RawHexWay::Avx2: avx2(data, size, out); return;
    case RawHexWay::Sse2: sse2(data, size, out); return;
#endif
    // Portable, and any way this build leaves out, come here.
    default: portable(data, size, out); return;
    }
}

}  // namespace browser
