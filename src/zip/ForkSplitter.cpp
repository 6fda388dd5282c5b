#include "zip/ForkSplitter.h"

#include <algorithm>

namespace zip {

ForkSplitter::Pass ForkSplitter::next(std::int64_t want, std::int64_t chunk, std::int64_t remaining,
                                      std::int64_t consumed) {
    if (!split_) return {std::min(want, remaining), Target::Current, false};
    if (dataLeft_ > 0) {
        const std::int64_t n = std::min(want, dataLeft_);
        dataLeft_ -= n;
        return {n, Target::Current, false};
    }
    // The gap before the resource fork is dropped a chunk at a time, so that
    // a far-away fork never asks for a big buffer.
    if (consumed < rsrcOffset_) return {std::min(chunk, rsrcOffset_ - consumed), Target::Drop, false};
    if (rsrcLeft_ > 0) {
        const bool first = !rsrcStarted_;
        rsrcStarted_ = true;
        const std::int64_t n = std::min(want, rsrcLeft_);
        rsrcLeft_ -= n;
        return {n, Target::Rsrc, first};
    }
    return {std::min(want, remaining), Target::Drop, false};
}

bool ForkSplitter::split(std::int64_t rsrcOffset, std::int64_t dataLength, std::int64_t rsrcLength,
                         std::int64_t consumed, std::int64_t size) {
    split_ = true;
    rsrcOffset_ = rsrcOffset;
    dataLeft_ = dataLength;
    rsrcLeft_ = rsrcLength;
    return !(dataLeft_ < 0 || rsrcLeft_ < 0 || rsrcOffset_ < consumed || rsrcOffset_ + rsrcLeft_ > size ||
             consumed + dataLeft_ > rsrcOffset_);
}

}  // namespace zip
