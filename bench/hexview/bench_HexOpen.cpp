// Opening a file into the hexadecimal view's document and grids offscreen,
// and xxd dumping the same first rows, in the same run, on the same file.
//
// The file is VANTOREL_BENCH_PATH when set, else a 100 GB sparse file made
// for the run. Counters: ours_s (open to the first painted rows), xxd_s (xxd
// writing those rows), ratio (ours / xxd, lower is better), last_row_s (jump
// to the last row and paint it) and peak_rss_MiB.
#include "hexview/HexaGridView.h"
#include "hexview/HexaContent.h"
#include "platform/system/FolderItem.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

using namespace hexview;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct BenchFile {
    std::string path;
    fs::path made;
    BenchFile() {
        if (const char* p = std::getenv("VANTOREL_BENCH_PATH")) {
            path = p;
            return;
        }
        made = fs::temp_directory_path() / ("vantorel-hexopen-" + std::to_string(::getpid()));
        path = made.string();
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd < 0 || ::ftruncate(fd, 100'000'000'000) != 0) std::abort();
        ::pwrite(fd, "first", 5, 0);
        ::pwrite(fd, "last", 4, 100'000'000'000 - 4);
        ::close(fd);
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
double runXxd(const std::string& path, int rows) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const std::string len = std::to_string(rows * 16);
    const char* argv[] = {"xxd", "-l", len.c_str(), path.c_str(), nullptr};
    const auto t0 = Clock::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, "xxd", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = Clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds(t1 - t0) : -1;
}

void BM_HexOpen(benchmark::State& state) {
    const std::string path = benchFile().path;
    const platform::FolderItem item(path);
    double ours = 0, last = 0, theirs = 0;
    int runs = 0;
    bool xxdOk = true;
    for (auto _ : state) {
        HexaContent w;
        const auto t0 = Clock::now();
        w.presenter().DisplayHexa(&item);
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
        ours += seconds(t1 - t0);
        last += seconds(t2 - t1);
        const double x = runXxd(path, w.presenter().visibleRows());
        if (x < 0) xxdOk = false;
        theirs += x;
        ++runs;
        state.SetIterationTime(seconds(t1 - t0));
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["ours_s"] = ours / runs;
    state.counters["last_row_s"] = last / runs;
    state.counters["xxd_s"] = xxdOk ? theirs / runs : -1;
    state.counters["ratio"] = xxdOk && theirs > 0 ? ours / theirs : -1;
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_HexOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
