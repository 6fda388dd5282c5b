// Opening a file into the hexadecimal view's document and grids offscreen,
// and xxd dumping the same first rows, in the same run, on the same file.
//
// The file is VANTOREL_BENCH_PATH when set, else a 100 GB sparse file made
// for the run. Counters: ours_s (open to the first painted rows), xxd_s (xxd
// writing those rows), ratio (ours / xxd, lower is better), last_row_s (jump
// to the last row and paint it) and peak_rss_MiB.
#include "hexview/HexaContent.h"
#include "hexview/HexaGridView.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/system/UniqueFd.h"

#include "Comparison.h"
#include "Measure.h"
#include "PeerRun.h"
#include "QtBenchMain.h"
#include "Scratch.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace hexview;

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;
using Clock = std::chrono::steady_clock;

struct BenchFile {
    std::string path;
    fs::path made;
    BenchFile() {
        if (const char* p = std::getenv("VANTOREL_BENCH_PATH")) {
            path = p;
            return;
        }
        made = scratchFolder("hexopen") / "sparse.bin";
        path = made.string();
        const platform::UniqueFd fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (!fd.valid() || ::ftruncate(fd.get(), 100'000'000'000) != 0) std::abort();
        ::pwrite(fd.get(), "first", 5, 0);
        ::pwrite(fd.get(), "last", 4, 100'000'000'000 - 4);
    }
    ~BenchFile() {
        if (!made.empty()) fs::remove(made);
    }
};

BenchFile& benchFile() {
    static BenchFile f;
    return f;
}

// xxd writing as many rows as the grids show, into /dev/null; -1 when missing.
double runXxd(const std::string& path, int rows) { return peerSeconds({"xxd", "-l", std::to_string(rows * 16), path}); }

void BM_HexOpen(benchmark::State& state) {
    const std::string path = benchFile().path;
    const platform::FolderItem item(path);
    Comparison xxd("xxd");
    double last = 0;
    for (auto _ : state) {
        HexaContent w;
        const auto t0 = Clock::now();
        // Holding the file is part of what the user waits for.
        w.presenter().DisplayHexa(platform::HeldItem::byPath(item));
        benchmark::DoNotOptimize(w.grab());
        const auto t1 = Clock::now();
        if (w.presenter().Rows() == 0) {
            state.SkipWithError("the file did not load");
            return;
        }
        w.presenter().setTopRow(w.presenter().Rows());
        w.presenter().selectRow(w.presenter().Rows());
        benchmark::DoNotOptimize(w.grab());
        const auto t2 = Clock::now();
        last += seconds(t2 - t1);
        xxd.add(seconds(t1 - t0), runXxd(path, w.presenter().visibleRows()));
        state.SetIterationTime(seconds(t1 - t0));
    }
    xxd.report(state);
    state.counters["last_row_s"] = last / xxd.runs();
}

BENCHMARK(BM_HexOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runQtBenchmarks(argc, argv); }
