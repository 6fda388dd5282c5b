#pragma once
// The runs of one benchmark, ours against one peer tool, and the counters
// every benchmark reports: ours_s, <peer>_s, ratio (ours over the peer's,
// lower is better) and peak_rss_MiB.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace benchsupport {

class Comparison {
public:
    explicit Comparison(std::string peer) : peer_(std::move(peer)) {}

    // One run: our time and the peer's, negative when the peer failed (its
    // time and the ratio then say -1).
    void add(double oursSeconds, double peerSeconds);
    // Our peak memory as it is now, for a benchmark whose later steps (a
    // peer's output read back) would swell it; report() takes it then.
    void notePeak();

    int runs() const { return runs_; }
    double oursMean() const { return runs_ ? oursTotal_ / runs_ : -1; }
    double peerMean() const { return runs_ && peerOk_ ? peerTotal_ / runs_ : -1; }
    double ratio() const { return runs_ && peerOk_ && peerTotal_ > 0 ? oursTotal_ / peerTotal_ : -1; }

    // ours_s, <peer>_s, `ratioName` and peak_rss_MiB.
    void report(benchmark::State& state, const std::string& ratioName = "ratio") const;

private:
    std::string peer_;
    double oursTotal_ = 0;
    double peerTotal_ = 0;
    int runs_ = 0;
    bool peerOk_ = true;
    double peak_ = -1;
};

}  // namespace benchsupport
