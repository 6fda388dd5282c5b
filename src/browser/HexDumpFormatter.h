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
#include <optional>
#include <string>

namespace browser {

class HexDumpFormatter {
public:
    enum class Layout { Raw, Canonical, CanonicalSqueezed };

    // `startOffset` is the offset printed for the first byte fed, for a dump
    // that begins inside a file.
    explicit HexDumpFormatter(Layout layout, std::uint64_t startOffset = 0);

    // The most text that feeding `size` more bytes can produce, and the most
    // that finish() can produce: what a caller's buffer must hold.
    static std::size_t maxFeedText(std::size_t size);
    static constexpr std::size_t kMaxFinishText = 2 * 96;

    // The length of the whole text for a file of `size` bytes, fed to this
    // formatter from its start, where it is known before the bytes are read:
    // not for CanonicalSqueezed, whose length depends on them.
    std::optional<std::uint64_t> textSize(std::uint64_t size) const;

    // Writes the text for the next `size` bytes at `out`, which holds at least
    // maxFeedText(size) bytes; returns how many it wrote.
    std::size_t feed(const unsigned char* data, std::size_t size, char* out);
    // Writes what ends the dump (the last partial line and the final offset)
    // at `out`, which holds at least kMaxFinishText bytes.
    std::size_t finish(char* out);

    // The same, appending to a string.
    void feed(const unsigned char* data, std::size_t size, std::string& out);
    void finish(std::string& out);

    // The whole dump of `bytes`, for small inputs and tests.
    static std::string format(Layout layout, const std::string& bytes);

private:
    char* line(const unsigned char* bytes, char* out);
    char* partialLine(const unsigned char* bytes, std::size_t count, char* out);

    Layout layout_;
    std::uint64_t offset_;
    bool fedAny_ = false;
    unsigned char pending_[16];
    std::size_t pendingCount_ = 0;
    unsigned char previous_[16];
    bool havePrevious_ = false;
    bool starred_ = false;
};

}  // namespace browser
