#pragma once
// The text of a hexadecimal dump, made as the bytes stream through, so a
// file of any size is dumped in bounded memory. Three layouts:
//  - Raw: every byte as two upper-case digits, nothing between them;
//  - Canonical: the "hexdump -Cv" layout (offset, sixteen bytes in two
//    groups, the bytes as characters), every line written;
//  - CanonicalSqueezed: the "hexdump -C" layout, where a run of lines equal
//    to the one before is written as a single "*".
#include <cstddef>
#include <cstdint>
#include <string>

class HexDumpFormatter {
public:
    enum class Layout { Raw, Canonical, CanonicalSqueezed };

    explicit HexDumpFormatter(Layout layout);

    // Appends the text for the next `size` bytes to `out`.
    void feed(const unsigned char* data, std::size_t size, std::string& out);
    // Appends what ends the dump (the last partial line and the final offset).
    void finish(std::string& out);

    // The whole dump of `bytes`, for small inputs and tests.
    static std::string format(Layout layout, const std::string& bytes);

private:
    void line(const unsigned char* bytes, std::size_t count, std::string& out);

    Layout layout_;
    std::uint64_t offset_ = 0;
    unsigned char pending_[16];
    std::size_t pendingCount_ = 0;
    unsigned char previous_[16];
    bool havePrevious_ = false;
    bool starred_ = false;
};
