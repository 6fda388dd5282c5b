// The cost of one visibility save (the folder's ".hidden" replaced, then
// watched for a moment for lines another program was still writing into the
// old list) against the floor any durable replacement of that list has: the
// same bytes written beside it, synced and renamed over it, folder synced.
// Counter: ratio (save / replacement, lower is better).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Scratch.h"
#include "info/ItemChanger.h"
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

void BM_HiddenListSave(benchmark::State& state) {
    const fs::path dir = benchsupport::scratchFolder("hidden-list");
    std::ofstream(dir / "item") << "x";
    std::ofstream(dir / ".hidden") << "one\ntwo\nthree\n";
    constexpr int kTimes = 40;
    double save = 0, floor = 0;
    for (auto _ : state) {
        platform::HeldItem held{platform::FolderItem((dir / "item").string())};
        save = secondsOf(
            [&](int) {
                info::MainChanges shown = info::ItemChanger::current(held), wanted = shown;
                wanted.hidden = !shown.hidden;
                if (!info::ItemChanger::saveMain(held, shown, wanted, false).ok()) state.SkipWithError("save refused");
            },
            kTimes);
        platform::UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string text = "one\ntwo\nthree\nitem\n";
        floor = secondsOf(
            [&](int) {
                platform::ReplacingFile out(folder.get(), ".hidden");
                if (!out.write(text.data(), text.size()) || !out.setMode(0644) || !out.commit(true))
                    state.SkipWithError("replacement failed");
            },
            kTimes);
        state.SetIterationTime(save);
    }
    state.counters["save_ms"] = save * 1e3;
    state.counters["replace_ms"] = floor * 1e3;
    state.counters["ratio"] = floor > 0 ? save / floor : 0;
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_HiddenListSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
