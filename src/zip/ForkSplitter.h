#pragma once
// Where each pass over a member's data goes once a MacBinary or AppleDouble
// header has told the layout of the forks: the data fork, the gap before the
// resource fork (dropped), the resource fork, and whatever follows it
// (dropped). Before that, every pass belongs to the member as a whole.
#include <cstdint>

namespace zip {

class ForkSplitter {
public:
    enum class Target { Current, Drop, Rsrc };
    struct Pass {
        std::int64_t length;
        Target target;
        bool startsRsrc;  // the first pass of the resource fork
    };

    // The next pass of at most `want` bytes (`chunk` in the gap, which never
    // takes more than a plain chunk) with `remaining` bytes of the member
    // left and `consumed` taken so far.
    Pass next(std::int64_t want, std::int64_t chunk, std::int64_t remaining, std::int64_t consumed);
    // Splits from here on: data fork of `dataLength` bytes now, resource fork
    // of `rsrcLength` bytes at `rsrcOffset` within the member of `size`
    // bytes. False when the forks do not fit the member.
    bool split(std::int64_t rsrcOffset, std::int64_t dataLength, std::int64_t rsrcLength, std::int64_t consumed,
               std::int64_t size);
    std::int64_t rsrcOffset() const { return rsrcOffset_; }

private:
    bool split_ = false;
    std::int64_t dataLeft_ = 0;
    std::int64_t rsrcOffset_ = 0;
    std::int64_t rsrcLeft_ = 0;
    bool rsrcStarted_ = false;
};

}  // namespace zip
