/*
 * Adds up our time and the peer's over the runs; a single failed peer run turns every peer figure
 * into -1. report() gives the peak noted before any peer output was read, or else the peak as it
 * stands when reporting.
 */
#include "Comparison.h"

#include "Measure.h"

namespace benchsupport {

void Comparison::add(double oursSeconds, double peerSeconds) {
    oursTotal_ += oursSeconds;
    if (peerSeconds < 0) peerOk_ = false;
    else
        peerTotal_ += peerSeconds;
    ++runs_;
}

void Comparison::notePeak() {
    if (peak_ < 0) peak_ = peakRssMiB();
}

void Comparison::report(benchmark::State& state, const std::string& ratioName) const {
    state.counters["ours_s"] = oursMean();
    state.counters[peer_ + "_s"] = peerMean();
    state.counters[ratioName] = ratio();
    state.counters["peak_rss_MiB"] = peak_ < 0 ? peakRssMiB() : peak_;
}

}  // namespace benchsupport
