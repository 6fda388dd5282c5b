// Duplicating an item, as the browser's Duplicate does, against `cp -r` on
// the same source in the same run: one big file (the kernel's copy, sliced
// so a stop is heard) and a tree of mixed files (the per-file cost).
// VANTOREL_BENCH_DIR names the folder to work in (a file system that shares
// blocks shows that case); the temporary folder otherwise. Counters: ours_s,
// cp_s, ratio (ours / cp, lower is better), peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/system/TreeCopier.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

void duplicateAgainstCp(benchmark::State& state, const fs::path& work, const fs::path& source) {
    Comparison cp("cp");
    for (auto _ : state) {
        const fs::path ours = work / "ours", theirs = work / "theirs";
        fs::remove_all(ours);
        fs::remove_all(theirs);
        ::sync();
        const auto t0 = std::chrono::steady_clock::now();
        const platform::TreeCopier::Result r =
            platform::TreeCopier::copy(source.string(), work.string(), [](int) { return std::string("ours"); });
        const auto t1 = std::chrono::steady_clock::now();
        if (!r.copied || !r.notCopied.empty()) state.SkipWithError("our duplicate failed");
        cp.add(seconds(t1 - t0), peerSeconds({"cp", "-r", "--reflink=auto", source.string(), theirs.string()}));
        state.SetIterationTime(seconds(t1 - t0));
    }
    cp.report(state);
    fs::remove_all(work);
}

void BM_DuplicateBigFile(benchmark::State& state) {
    const fs::path work = workFolder("duplicate-file");
    const fs::path source = work / "big.bin";
    {
        std::ofstream f(source, std::ios::binary);
        const std::string block = makeContent(std::size_t(1) << 20, Content::Incompressible, 17);
        for (std::int64_t i = 0; i < state.range(0); ++i) f.write(block.data(), std::streamsize(block.size()));
    }
    state.counters["file_MiB"] = static_cast<double>(state.range(0));
    duplicateAgainstCp(state, work, source);
}
BENCHMARK(BM_DuplicateBigFile)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DuplicateTree(benchmark::State& state) {
    const fs::path work = workFolder("duplicate-tree");
    const fs::path source = work / "tree";
    makeMixedTree(source, std::uint64_t(state.range(0)) << 20, true);
    state.counters["tree_MiB"] = static_cast<double>(state.range(0));
    duplicateAgainstCp(state, work, source);
}
BENCHMARK(BM_DuplicateTree)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
