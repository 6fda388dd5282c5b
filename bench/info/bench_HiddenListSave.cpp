// The cost of visibility saves (hiding an item appends its line to the
// folder's ".hidden"; showing it again replaces the list, its new lines
// synced before it takes the name, and what another program writes into the
// old list afterwards is carried off the saving thread) against the floor
// any durable replacement of that list has: the same bytes written beside
// it, synced and renamed over it, folder synced.
// The panel hands each save to a thread of its own (info::MainSaving), so
// the window's thread never waits for the disk: hide_ms and show_ms are what
// the window's thread spends on a save, synced_ms a save until it is made
// and on the disk and reported back (synced_ratio against the floor, the two
// timed in pairs in turn). The
// same saves are timed again while another program holds the list open and
// appends a line to it every millisecond (with_writer_ms, the window's
// thread's part).
// Counters: ratio (window's thread / replacement, lower is better), hide_ms,
// show_ms, synced_ms, synced_ratio, with_writer_ms, peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>

#include "Measure.h"
#include "Scratch.h"
#include "info/HiddenListCarrier.h"
#include "info/ItemChanger.h"
#include "info/MainSaving.h"
#include "platform/identity/HeldItem.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/ReplacingFile.h"
#include "support/PostedCalls.h"

namespace {

namespace fs = std::filesystem;

// The window's thread as the saves see it: what they hand back runs here.
using WindowThread = testsupport::PostedCalls;

// Saves turning the item's visibility over, as the panel makes them.
struct Toggler {
    explicit Toggler(platform::HeldItem h) : held(std::move(h)) {}

    platform::HeldItem held;
    WindowThread window;
    bool made = true;
    info::MainSaving saving{[this](std::function<void()> fn) { window.post(std::move(fn)); }};

    // One save: the seconds the window's thread spent on it, and (in
    // `whole`) until it was made and reported back.
    double toggle(double* whole = nullptr) {
        const info::MainChanges shown = info::ItemChanger::current(held);
        info::MainChanges wanted = shown;
        wanted.hidden = !shown.hidden;
        const auto start = std::chrono::steady_clock::now();
        saving.save(held.duplicate(), shown, wanted, false,
                    [this](info::MainSaving::Saved s) { made = made && s.report.ok(); });
        const double handed = benchsupport::seconds(std::chrono::steady_clock::now() - start);
        while (saving.busy()) window.runOne();
        if (whole) *whole = benchsupport::seconds(std::chrono::steady_clock::now() - start);
        return handed;
    }
};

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
        Toggler t{platform::HeldItem::byPath(platform::FolderItem((dir / "item").string()))};
        hide = show = 0;
        for (int i = 0; i < kTimes; ++i) (i % 2 ? show : hide) += t.toggle();
        hide /= kTimes / 2;
        show /= kTimes / 2;
        info::HiddenListCarrier::waitUntilCarried();
        // A save made and on the disk, and the floor, in pairs in turn: the
        // disk's pace changes from one second to the next while other
        // programs write. The floor replaces the list with the very bytes it
        // holds, so the saves go on hiding and showing in turn.
        platform::UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        synced = floor = 0;
        for (int i = 0; i < kTimes; ++i) {
            double whole = 0;
            t.toggle(&whole);
            synced += whole / kTimes;
            std::ifstream in(dir / ".hidden");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto start = std::chrono::steady_clock::now();
            platform::ReplacingFile out(folder.get(), ".hidden");
            if (!out.write(text.data(), text.size()) || !out.setMode(0644) || !out.commit(true))
                state.SkipWithError("replacement failed");
            floor += benchsupport::seconds(std::chrono::steady_clock::now() - start) / kTimes;
        }
        info::HiddenListCarrier::waitUntilCarried();
        const pid_t writer = startWriter(dir / ".hidden");
        withWriter = 0;
        for (int i = 0; i < kTimes; ++i) withWriter += t.toggle() / kTimes;
        ::kill(writer, SIGTERM);
        ::waitpid(writer, nullptr, 0);
        info::HiddenListCarrier::waitUntilCarried();
        if (!t.made) state.SkipWithError("save refused");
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
