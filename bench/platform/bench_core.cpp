// Listing and sizing big folders: the browser must stay responsive on a
// folder of 100,000 entries, and a folder's size must not crawl. Listing is
// held against `ls -U -1` (visible names, as ours lists them), sizing
// against `du -sb`, on the same folder in the same run. Counters: ours_s,
// ls_s or du_s, ratio (ours / peer, lower is better), peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Comparison.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/identity/FolderItem.h"
#include "platform/queries/ScriptedQueries.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderListing.h"

namespace {

// One shared fixture folder per size, built once per process.
const std::string& bigFolder(int entries) {
    static std::string path;
    static int built = 0;
    if (built != entries) {
        if (!path.empty()) std::filesystem::remove_all(path);
        path = benchsupport::scratchFolder("core").string();
        for (int i = 0; i < entries; ++i) {
            // Mixed case and a few invisible names, as real folders have.
            std::string name =
                (i % 3 ? "File " : "file ") + std::to_string(i * 7919 % entries) + (i % 50 ? ".dat" : "");
            if (i % 97 == 0) name = "." + name;
            platform::UniqueFd fd(::open((path + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
            if (fd.valid()) {
                if (::write(fd.get(), "0123456789", 10) != 10) {}
            }
        }
        built = entries;
    }
    return path;
}

// Times `ours` each iteration and the peer after it, outside the timing.
template <typename Ours>
void againstPeer(benchmark::State& state, const char* peer, const std::vector<std::string>& argv, Ours ours) {
    benchsupport::Comparison runs(peer);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ours();
        const double oursS = benchsupport::seconds(std::chrono::steady_clock::now() - t0);
        state.PauseTiming();
        runs.add(oursS, benchsupport::peerSeconds(argv));
        state.ResumeTiming();
    }
    runs.report(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListFolder(benchmark::State& state) {
    const std::string path = bigFolder(static_cast<int>(state.range(0)));
    platform::FolderItem dir(path);
    againstPeer(state, "ls", {"ls", "-U", "-1", path},
                [&] { benchmark::DoNotOptimize(platform::FolderListing::list(dir, false, nullptr, false)); });
}
BENCHMARK(BM_ListFolder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SizeOfFolder(benchmark::State& state) {
    const std::string path = bigFolder(static_cast<int>(state.range(0)));
    againstPeer(state, "du", {"du", "-sb", "--one-file-system", "--", path},
                [&] { benchmark::DoNotOptimize(platform::ScriptedQueries::sizeOfFolder(path)); });
}
BENCHMARK(BM_SizeOfFolder)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
