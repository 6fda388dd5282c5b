// Storing a folder tree into a new archive with our classes, with
// `zip -r -6 -q` and, where installed, with 7-Zip (`7zz`, else `7z`) writing
// a zip, in the same run, on the same folder.
//
// VANTOREL_BENCH_PATH names the folder to store; without it a folder of mixed
// content is generated: text, repetitive data and incompressible (already
// compressed) files of 4 KiB to 4 MiB, VANTOREL_BENCH_ZIP_MB MiB in all (64 by
// default; 1024 for the 1 GiB figure). Counters: our time, zip's and 7-Zip's
// (s), the ratio ours / zip (lower is better), our archive's size over zip's
// (size_ratio) and our peak RSS in MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "zip/ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

void BM_StoreFolder(benchmark::State& state) {
    const fs::path work = scratchFolder("store");
    fs::path source;
    if (const char* given = std::getenv("VANTOREL_BENCH_PATH"); given && *given) {
        source = fs::absolute(given);
    } else {
        source = work / "tree";
        makeMixedTree(source, envNumber("VANTOREL_BENCH_ZIP_MB", 64) << 20, true);
    }
    std::uint64_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file() && !e.is_symlink()) bytes += e.file_size();

    std::string sevenZip;
    for (const char* candidate : {"7zz", "7z"})
        if (sevenZip.empty() && havePeer(candidate)) sevenZip = candidate;

    Comparison zip("zip"), seven(sevenZip);
    double sizeRatio = -1;
    for (auto _ : state) {
        const fs::path a = work / "ours.zip", b = work / "zip.zip", c = work / "7z.zip";
        fs::remove(a);
        fs::remove(b);
        fs::remove(c);
        const auto t0 = std::chrono::steady_clock::now();
        {
            zip::ZipArchive archive;
            if (!archive.Open(a.string(), true) || !archive.AddFolderContents(source.string(), "", 0, false) ||
                !archive.Close())
                state.SkipWithError(("our store failed: " + archive.ErrorMessage()).c_str());
        }
        const double ours = seconds(std::chrono::steady_clock::now() - t0);
        const PeerOptions inSource{.folder = source.string(), .quiet = true};
        zip.add(ours, peerSeconds({"zip", "-r", "-6", "-q", b.string(), "."}, inSource));
        if (!sevenZip.empty()) seven.add(ours, peerSeconds({sevenZip, "a", "-tzip", "-bd", c.string(), "."}, inSource));
        std::error_code ec;
        const auto ourSize = fs::file_size(a, ec);
        const auto zipSize = fs::file_size(b, ec);
        if (!ec && zipSize > 0) sizeRatio = static_cast<double>(ourSize) / static_cast<double>(zipSize);
        state.SetIterationTime(ours);
    }
    state.counters["folder_MiB"] = static_cast<double>(bytes) / (1 << 20);
    zip.report(state);
    if (!sevenZip.empty()) state.counters[sevenZip + "_s"] = seven.peerMean();
    state.counters["size_ratio"] = sizeRatio;
    state.counters["ours_MB_per_s"] = static_cast<double>(bytes) / 1e6 / zip.oursMean();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    fs::remove_all(work);
}

BENCHMARK(BM_StoreFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
