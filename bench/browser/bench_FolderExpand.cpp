// Expanding a folder of many entries in the shown main window (listing, and
// every row inserted into the tree, from the command until the last row is
// in) against `ls -U -1` on the same folder, in the same run.
//
// VANTOREL_BENCH_PATH names the folder to expand; without it a folder of
// VANTOREL_BENCH_ENTRIES entries (100,000 by default) is generated: plain
// files, executables and sub-folders. Counters: ours_s, ls_s, ratio (ours /
// ls, lower is better), rows, collapse_s, settled_s (until the pictures of
// the applications among the rows are drawn too) and peak_rss_MiB. ours_s
// runs from the command until the last row is in the tree.
#include "BenchFolders.h"
#include "BenchPeer.h"

#include "app/App.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"

#include <QApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string makeFolder(std::size_t entries) {
    const fs::path dir = fs::temp_directory_path() / ("vantorel-bench-expand-" + std::to_string(::getpid()));
    benchfolders::makeFlatFolder(dir, entries);
    return dir.string();
}

void BM_ExpandFolder(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_PATH");
    const char* count = std::getenv("VANTOREL_BENCH_ENTRIES");
    const std::string folder = given ? std::string(given) : makeFolder(count ? std::strtoull(count, nullptr, 10) : 100000);

    App app;
    app.FlagUpdate = false;
    app.FlagInvisible = true;  // every entry, as ls lists them
    MainWindow* w = MainWindow::instance();
    w->show();
    w->MyTreeList_DropObject(nullptr, {folder});
    const TreeNodePtr root = w->treeModel()->root(0);

    benchpeer::run({"ls", "-U", "-1", folder});  // warm the cache for both
    double ours = 0, ls = 0, collapse = 0, settledS = 0;
    int runs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        QEventLoop settled;
        QObject::connect(w, &MainWindow::WorkSettled, &settled, &QEventLoop::quit);
        // The rows are all in at the last insertion; the pictures of the
        // applications among them may follow.
        auto lastRow = std::chrono::steady_clock::now();
        const QMetaObject::Connection c = QObject::connect(w->treeModel(), &QAbstractItemModel::rowsInserted,
                                                           [&] { lastRow = std::chrono::steady_clock::now(); });
        const auto t0 = std::chrono::steady_clock::now();
        w->SetExpanded(root, true);
        if (w->WorkPending()) settled.exec();
        const auto t1 = lastRow;
        const auto done = std::chrono::steady_clock::now();
        QObject::disconnect(c);
        settledS += benchpeer::seconds(done - t0);
        rows = std::size_t(w->treeModel()->rowCount(w->treeModel()->indexOf(root.get())));
        const auto t2a = std::chrono::steady_clock::now();
        w->SetExpanded(root, false);
        const auto t2 = std::chrono::steady_clock::now();
        const double peer = benchpeer::run({"ls", "-U", "-1", folder});
        if (peer < 0) state.SkipWithError("ls failed");
        ours += benchpeer::seconds(t1 - t0);
        collapse += benchpeer::seconds(t2 - t2a);
        ls += peer;
        ++runs;
        state.SetIterationTime(benchpeer::seconds(t1 - t0));
    }
    state.counters["rows"] = double(rows);
    state.counters["ours_s"] = ours / runs;
    state.counters["ls_s"] = ls / runs;
    state.counters["ratio"] = ls > 0 ? ours / ls : -1;
    state.counters["collapse_s"] = collapse / runs;
    state.counters["settled_s"] = settledS / runs;
    state.counters["peak_rss_MiB"] = benchpeer::peakRssMiB();
    delete w;
    if (!given) fs::remove_all(folder);
}

BENCHMARK(BM_ExpandFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
