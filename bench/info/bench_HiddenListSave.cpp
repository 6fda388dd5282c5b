// The cost of visibility saves (hiding an item appends its line to the
// folder's ".hidden"; showing it again replaces the list, and what another
// program writes into the old list afterwards is carried off the saving
// thread) against the floor any durable replacement of that list has: the
// same bytes written beside it, synced and renamed over it, folder synced.
// The same saves are timed again while another program holds the list open
// and appends a line to it every millisecond: the saving thread does not
// wait for it.
// A save hands the list's fsync to a thread of its own: the saving thread
// (a window's) never waits for the disk. synced_ms is a save and that sync
// both, against the same floor (synced_ratio).
// Counters: ratio (save / replacement, lower is better), hide_ms, show_ms,
// synced_ms, synced_ratio, with_writer_ms (a save while the other program
// writes), peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Measure.h"
#include "Scratch.h"
#include "info/HiddenListCarrier.h"
#include "info/ItemChanger.h"
#include "platform/system/DeferredSync.h"
#include "platform/system/HeldItem.h"
#include "platform/system/ReplacingFile.h"
#include "platform/system/UniqueFd.h"

namespace {

namespace fs = std::filesystem;

double secondsOf(auto&& work, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) work(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// One save turning the item's visibility over; true when it was made.
bool toggle(platform::HeldItem& held) {
    info::MainChanges shown = info::ItemChanger::current(held), wanted = shown;
    wanted.hidden = !shown.hidden;
    return info::ItemChanger::saveMain(held, shown, wanted, false).ok();
}

// Another program appending to the list it holds open, until it is ended.
pid_t startWriter(const fs::path& list) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    const platform::UniqueFd fd(::open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    for (int i = 0; fd; ++i) {
        const std::string line = "written-" + std::to_string(i) + "\n";
        if (::write(fd.get(), line.data(), line.size()) < 0) break;
        ::usleep(1000);
    }
    ::_exit(0);
}

void BM_HiddenListSave(benchmark::State& state) {
    const fs::path dir = benchsupport::scratchFolder("hidden-list");
    std::ofstream(dir / "item") << "x";
    std::ofstream(dir / ".hidden") << "one\ntwo\nthree\n";
    constexpr int kTimes = 40;
    double hide = 0, show = 0, floor = 0, withWriter = 0, synced = 0;
    for (auto _ : state) {
        platform::HeldItem held = platform::HeldItem::byPath(platform::FolderItem((dir / "item").string()));
        hide = show = 0;
        for (int i = 0; i < kTimes; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!toggle(held)) state.SkipWithError("save refused");
            (i % 2 ? show : hide) += benchsupport::seconds(std::chrono::steady_clock::now() - start);
        }
        hide /= kTimes / 2;
        show /= kTimes / 2;
        info::HiddenListCarrier::waitUntilCarried();
        platform::DeferredSync::waitUntilSynced();
        synced = secondsOf(
            [&](int) {
                if (!toggle(held)) state.SkipWithError("save refused");
                platform::DeferredSync::waitUntilSynced();
            },
            kTimes);
        info::HiddenListCarrier::waitUntilCarried();
        platform::UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string text = "one\ntwo\nthree\nitem\n";
        floor = secondsOf(
            [&](int) {
                platform::ReplacingFile out(folder.get(), ".hidden");
                if (!out.write(text.data(), text.size()) || !out.setMode(0644) || !out.commit(true))
                    state.SkipWithError("replacement failed");
            },
            kTimes);
        const pid_t writer = startWriter(dir / ".hidden");
        withWriter = secondsOf(
            [&](int) {
                if (!toggle(held)) state.SkipWithError("save refused");
            },
            kTimes);
        ::kill(writer, SIGTERM);
        ::waitpid(writer, nullptr, 0);
        info::HiddenListCarrier::waitUntilCarried();
        state.SetIterationTime((hide + show) / 2);
    }
    state.counters["hide_ms"] = hide * 1e3;
    state.counters["show_ms"] = show * 1e3;
    state.counters["replace_ms"] = floor * 1e3;
    state.counters["ratio"] = floor > 0 ? (hide + show) / 2 / floor : 0;
    state.counters["synced_ms"] = synced * 1e3;
    state.counters["synced_ratio"] = floor > 0 ? synced / floor : 0;
    state.counters["with_writer_ms"] = withWriter * 1e3;
    state.counters["peak_rss_MiB"] = benchsupport::peakRssMiB();
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_HiddenListSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
