// A folder's size with our walker, with `gdu -n -p` (8 threads, apparent
// sizes) and with `du -sb`, in the same run, on the same tree.
//
// VANTOREL_BENCH_PATH names the folder to size; without it a tree of
// VANTOREL_BENCH_FILES files (30,000 by default; 300000 for the figure of
// the panel's goal) is generated and removed afterwards. Our sum must agree
// with `du -sb --one-file-system`, else the run fails. Counters: ours_s,
// gdu_s, du_s (seconds), ratio (ours / gdu, lower is better), peak_rss_MiB
// (ours) and gdu_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Comparison.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderSizeWalker.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

// Folders of 100 files, ten folders a level, with a hard link now and then.
void makeTree(const fs::path& root, long files) {
    long made = 0;
    for (long dir = 0; made < files; ++dir) {
        fs::path d = root / ("a" + std::to_string(dir / 100)) / ("b" + std::to_string(dir / 10 % 10)) /
                     ("c" + std::to_string(dir % 10));
        fs::create_directories(d);
        for (int i = 0; i < 100 && made < files; ++i, ++made) {
            std::string name = (d / ("file " + std::to_string(i) + ".dat")).string();
            platform::UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            if (!fd.valid()) continue;
            std::string data(static_cast<size_t>(made % 5000), 'x');
            if (::write(fd.get(), data.data(), data.size()) < 0) {}
            if (i == 7) ::link(name.c_str(), (d / "hard link").c_str());
        }
    }
}

void BM_FolderSize(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_PATH");
    fs::path work;
    std::string path;
    if (given && *given) {
        path = given;
    } else {
        work = scratchFolder("size");
        makeTree(work, static_cast<long>(envNumber("VANTOREL_BENCH_FILES", 30000)));
        path = work.string();
    }

    // Their output is read back, their complaints (an unreadable folder) go.
    const PeerOptions read{.capture = true, .quiet = true};
    const PeerResult du = runPeer({"du", "-sb", "--one-file-system", "--", path}, read);
    const std::int64_t duBytes = du.ok() ? std::strtoll(du.output.c_str(), nullptr, 10) : -1;

    Comparison gdu("gdu"), duRuns("du");
    double gduRss = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = platform::FolderSizeWalker::walk(path);
        const double ours = seconds(std::chrono::steady_clock::now() - t0);
        if (!r.complete()) {
            state.SkipWithError("our walk was incomplete");
            break;
        }
        if (duBytes >= 0 && r.total() != duBytes) {
            state.SkipWithError(
                ("ours " + std::to_string(r.total()) + " bytes, du " + std::to_string(duBytes)).c_str());
            break;
        }
        const PeerResult g = runPeer({"gdu", "-n", "-p", "-a", "-x", "-s", "--no-prefix", "-m", "8", path}, read);
        const PeerResult d = runPeer({"du", "-sb", "--one-file-system", "--", path}, read);
        gdu.add(ours, g.ok() ? g.seconds : -1);
        duRuns.add(ours, d.seconds);
        gduRss = std::max(gduRss, g.peakRssMiB);
        state.SetIterationTime(ours);
        state.counters["items"] = static_cast<double>(r.files + r.folders);
    }
    if (gdu.runs() > 0) {
        state.counters["du_s"] = duRuns.peerMean();
        state.counters["gdu_rss_MiB"] = gduRss;
    }
    gdu.report(state);
    if (!work.empty()) fs::remove_all(work);
}

BENCHMARK(BM_FolderSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
