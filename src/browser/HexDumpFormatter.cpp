#include "browser/HexDumpFormatter.h"

#include <cstring>

namespace {

// Two digits per byte from one table read.
struct DigitPairs {
    char upper[256][2];
    char lower[256][2];
    DigitPairs() {
        const char* U = "0123456789ABCDEF";
        const char* L = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            upper[i][0] = U[i >> 4];
            upper[i][1] = U[i & 15];
            lower[i][0] = L[i >> 4];
            lower[i][1] = L[i & 15];
        }
    }
};
const DigitPairs kDigits;

// The offset in lower-case hexadecimal, at least eight digits.
void putOffset(std::uint64_t v, char* buf, std::size_t& len) {
    char tmp[16];
    std::size_t n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    while (n < 8) tmp[n++] = '0';
    for (std::size_t i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    len = n;
}

constexpr std::size_t kLineWidth = 16;

} // namespace

HexDumpFormatter::HexDumpFormatter(Layout layout) : layout_(layout) {}

void HexDumpFormatter::line(const unsigned char* b, std::size_t count, std::string& out) {
    if (layout_ == Layout::CanonicalSqueezed && count == kLineWidth) {
        if (havePrevious_ && std::memcmp(previous_, b, kLineWidth) == 0) {
            if (!starred_) out += "*\n";
            starred_ = true;
            offset_ += kLineWidth;
            return;
        }
        std::memcpy(previous_, b, kLineWidth);
        havePrevious_ = true;
        starred_ = false;
    } else if (layout_ == Layout::CanonicalSqueezed) {
        // A short last line never matches a whole one.
        havePrevious_ = false;
    }
    // "oooooooo  xx xx xx xx xx xx xx xx  xx xx xx xx xx xx xx xx  |cccccccccccccccc|"
    char buf[16 + 2 + 49 + 2 + 16 + 2];
    std::size_t len = 0;
    putOffset(offset_, buf, len);
    buf[len++] = ' ';
    buf[len++] = ' ';
    for (std::size_t i = 0; i < kLineWidth; ++i) {
        if (i < count) {
            buf[len++] = kDigits.lower[b[i]][0];
            buf[len++] = kDigits.lower[b[i]][1];
        } else {
            buf[len++] = ' ';
            buf[len++] = ' ';
        }
        buf[len++] = ' ';
        if (i == 7) buf[len++] = ' ';
    }
    buf[len++] = ' ';
    buf[len++] = '|';
    for (std::size_t i = 0; i < count; ++i) buf[len++] = (b[i] >= 0x20 && b[i] < 0x7F) ? char(b[i]) : '.';
    buf[len++] = '|';
    buf[len++] = '\n';
    out.append(buf, len);
    offset_ += count;
}

void HexDumpFormatter::feed(const unsigned char* data, std::size_t size, std::string& out) {
    if (layout_ == Layout::Raw) {
        const std::size_t at = out.size();
        out.resize(at + 2 * size);
        char* dst = out.data() + at;
        for (std::size_t i = 0; i < size; ++i) std::memcpy(dst + 2 * i, kDigits.upper[data[i]], 2);
        offset_ += size;
        return;
    }
    out.reserve(out.size() + (size / kLineWidth + 2) * 80);
    std::size_t i = 0;
    if (pendingCount_) {
        const std::size_t take = std::min(kLineWidth - pendingCount_, size);
        std::memcpy(pending_ + pendingCount_, data, take);
        pendingCount_ += take;
        i = take;
        if (pendingCount_ < kLineWidth) return;
        line(pending_, kLineWidth, out);
        pendingCount_ = 0;
    }
    for (; i + kLineWidth <= size; i += kLineWidth) line(data + i, kLineWidth, out);
    if (i < size) {
        std::memcpy(pending_, data + i, size - i);
        pendingCount_ = size - i;
    }
}

void HexDumpFormatter::finish(std::string& out) {
    if (layout_ == Layout::Raw) return;
    if (pendingCount_) {
        line(pending_, pendingCount_, out);
        pendingCount_ = 0;
    }
    // An empty file gives an empty dump; any other ends with its length.
    if (offset_ == 0) return;
    char buf[20];
    std::size_t len = 0;
    putOffset(offset_, buf, len);
    buf[len++] = '\n';
    out.append(buf, len);
}

std::string HexDumpFormatter::format(Layout layout, const std::string& bytes) {
    HexDumpFormatter f(layout);
    std::string out;
    f.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    f.finish(out);
    return out;
}
