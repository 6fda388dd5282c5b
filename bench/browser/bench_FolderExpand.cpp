// Expanding a folder of many entries in the shown main window (listing, and
// every row inserted into the tree, from the command until the last row is
// in) against `ls -U -1` on the same folder, in the same run.
//
// VANTOREL_BENCH_PATH names the folder to expand; without it a folder of
// VANTOREL_BENCH_ENTRIES entries (100,000 by default) is generated: plain
// files, executables and sub-folders. Counters: ours_s, ls_s, ratio (ours /
// ls, lower is better), rows, collapse_s, settled_s (until the pictures of
// the applications among the rows are drawn too), first_row_s (from the
// command until the first rows are in the tree), rss_before_MiB (the
// program's size before the first expansion), rss_after_collapse_MiB (its
// largest size once the folder is collapsed and its rows are freed, to be
// close to rss_before_MiB), first_peak_MiB (the peak of the first expansion),
// reexpand_peak_MiB (the highest peak of the later ones, to be no higher) and
// peak_rss_MiB. ours_s runs from the command until the last row is in the
// tree.
#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "QtBenchMain.h"
#include "Scratch.h"

#include "app/App.h"
#include "browser/MainWindow.h"
#include "browser/ReleasedRows.h"
#include "browser/TreeModel.h"

#include <benchmark/benchmark.h>
#include <QEventLoop>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using app::App;
using browser::MainWindow;
using browser::TreeNodePtr;

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

// The program's resident size now, in MiB.
double rssMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The program's peak resident size since the last resetPeak(), in MiB.
double peakSinceResetMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Where the kernel allows it, the peak starts again from the size now;
// elsewhere it stays the run's peak, which can only overstate the later ones.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string makeFolder(std::size_t entries) {
    const fs::path dir = scratchFolder("expand");
    makeFlatFolder(dir, entries);
    return dir.string();
}

void BM_ExpandFolder(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_PATH");
    const std::string folder = given ? std::string(given) : makeFolder(envNumber("VANTOREL_BENCH_ENTRIES", 100000));

    App app;
    app.FlagUpdate = false;
    app.FlagInvisible = true;  // every entry, as ls lists them
    MainWindow* w = MainWindow::instance();
    w->show();
    w->MyTreeList_DropObject(nullptr, {folder});
    const TreeNodePtr root = w->tree()->model()->root(0);

    runPeer({"ls", "-U", "-1", folder});  // warm the cache for both
    Comparison ls("ls");
    double collapse = 0, settledS = 0, firstRow = 0, afterCollapse = 0, firstPeak = -1, laterPeak = 0;
    const double before = rssMiB();
    std::size_t rows = 0;
    for (auto _ : state) {
        resetPeak();
        QEventLoop settled;
        QObject::connect(w, &MainWindow::workSettled, &settled, &QEventLoop::quit);
        // The rows are all in at the last insertion; the pictures of the
        // applications among them may follow.
        auto lastRow = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point firstIn{};
        const QMetaObject::Connection c = QObject::connect(w->tree()->model(), &QAbstractItemModel::rowsInserted, [&] {
            lastRow = std::chrono::steady_clock::now();
            if (firstIn == std::chrono::steady_clock::time_point{}) firstIn = lastRow;
        });
        const auto t0 = std::chrono::steady_clock::now();
        w->SetExpanded(root, true);
        if (w->workPending()) settled.exec();
        const auto t1 = lastRow;
        const auto done = std::chrono::steady_clock::now();
        QObject::disconnect(c);
        settledS += seconds(done - t0);
        rows = std::size_t(w->tree()->model()->rowCount(w->tree()->model()->indexOf(root.get())));
        const double peak = peakSinceResetMiB();
        if (firstPeak < 0) firstPeak = peak;
        else
            laterPeak = std::max(laterPeak, peak);
        const auto t2a = std::chrono::steady_clock::now();
        w->SetExpanded(root, false);
        const auto t2 = std::chrono::steady_clock::now();
        firstRow += seconds(firstIn - t0);
        browser::releasedRows::waitForReleases();
        afterCollapse = std::max(afterCollapse, rssMiB());
        const double peer = peerSeconds({"ls", "-U", "-1", folder});
        if (peer < 0) state.SkipWithError("ls failed");
        ls.add(seconds(t1 - t0), peer);
        collapse += seconds(t2 - t2a);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["rows"] = double(rows);
    ls.report(state);
    state.counters["collapse_s"] = collapse / ls.runs();
    state.counters["settled_s"] = settledS / ls.runs();
    state.counters["first_row_s"] = firstRow / ls.runs();
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_collapse_MiB"] = afterCollapse;
    state.counters["first_peak_MiB"] = firstPeak;
    state.counters["reexpand_peak_MiB"] = laterPeak;
    delete w;
    if (!given) fs::remove_all(folder);
}

BENCHMARK(BM_ExpandFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runQtBenchmarks(argc, argv); }
