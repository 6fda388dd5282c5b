// Listing and sizing big folders: the browser must stay responsive on a
// folder of 100,000 entries, and a folder's size must not crawl.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/FolderItem.h"
#include "platform/system/FolderListing.h"
#include "platform/system/ScriptedQueries.h"

namespace {

// One shared fixture folder per size, built once per process.
const std::string& bigFolder(int entries) {
    static std::string path;
    static int built = 0;
    if (built != entries) {
        if (!path.empty()) std::filesystem::remove_all(path);
        std::string tmpl = (std::filesystem::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
        static bool cleanup = (std::atexit([] { std::filesystem::remove_all(path); }), true);
        (void)cleanup;
        for (int i = 0; i < entries; ++i) {
            // Mixed case and a few invisible names, as real folders have.
            std::string name = (i % 3 ? "File " : "file ") + std::to_string(i * 7919 % entries) + (i % 50 ? ".dat" : "");
            if (i % 97 == 0) name = "." + name;
            int fd = ::open((path + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) {
                if (::write(fd, "0123456789", 10) != 10) {}
                ::close(fd);
            }
        }
        built = entries;
    }
    return path;
}

void BM_ListFolder(benchmark::State& state) {
    platform::FolderItem dir(bigFolder(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(platform::FolderListing::list(dir, false, nullptr, false));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFolder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SizeOfFolder(benchmark::State& state) {
    std::string path = bigFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::ScriptedQueries::sizeOfFolder(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SizeOfFolder)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
