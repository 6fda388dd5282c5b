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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/zip/ToolRunner.h"
#include "BenchContent.h"
#include "zip/ZipArchive.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void makeTree(const fs::path& root, std::uint64_t totalBytes) {
    const std::size_t sizes[] = {4096, 20000, 65536, 300000, 1 << 20, 4 << 20, 9000};
    std::uint64_t made = 0;
    for (std::uint32_t n = 0; made < totalBytes; ++n) {
        const std::size_t size = sizes[n % 7];
        const fs::path folder = root / ("d" + std::to_string(n / 50)) / ("e" + std::to_string(n % 3));
        fs::create_directories(folder);
        std::ofstream f(folder / ("f" + std::to_string(n) + ".bin"), std::ios::binary);
        const std::string data = zipbench::makeContent(size, static_cast<int>(n % 3), 7919u * (n + 1));
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
        made += size;
    }
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StoreFolder(benchmark::State& state) {
    const fs::path work = fs::temp_directory_path() / ("vantorel-bench-store-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::path source;
    if (const char* given = std::getenv("VANTOREL_BENCH_PATH"); given && *given) {
        source = fs::absolute(given);
    } else {
        const char* env = std::getenv("VANTOREL_BENCH_ZIP_MB");
        const std::uint64_t mib = env ? std::strtoull(env, nullptr, 10) : 64;
        source = work / "tree";
        makeTree(source, mib << 20);
    }
    std::uint64_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file() && !e.is_symlink()) bytes += e.file_size();

    std::string sevenZip;
    for (const char* candidate : {"7zz", "7z"})
        if (sevenZip.empty() && ziptest::haveProgram(candidate)) sevenZip = candidate;

    double ours = 0, zipTime = 0, sevenTime = 0;
    double sizeRatio = -1;
    int runs = 0;
    bool zipOk = true, sevenOk = true;
    for (auto _ : state) {
        const fs::path a = work / "ours.zip", b = work / "zip.zip", c = work / "7z.zip";
        fs::remove(a);
        fs::remove(b);
        fs::remove(c);
        auto t0 = std::chrono::steady_clock::now();
        {
            zip::ZipArchive archive;
            if (!archive.Open(a.string(), true) || !archive.AddFolderContents(source.string(), "", 0, false) ||
                !archive.Close())
                state.SkipWithError(("our store failed: " + archive.ErrorMessage()).c_str());
        }
        auto t1 = std::chrono::steady_clock::now();
        zipOk = ziptest::runProgram({"zip", "-r", "-6", "-q", b.string(), "."}, source.string()) == 0 && zipOk;
        auto t2 = std::chrono::steady_clock::now();
        if (!sevenZip.empty())
            sevenOk = ziptest::runProgram({sevenZip, "a", "-tzip", "-bd", c.string(), "."}, source.string()) == 0 && sevenOk;
        auto t3 = std::chrono::steady_clock::now();
        std::error_code ec;
        const auto ourSize = fs::file_size(a, ec);
        const auto zipSize = fs::file_size(b, ec);
        if (!ec && zipSize > 0) sizeRatio = static_cast<double>(ourSize) / static_cast<double>(zipSize);
        ours += seconds(t1 - t0);
        zipTime += seconds(t2 - t1);
        sevenTime += seconds(t3 - t2);
        ++runs;
        state.SetIterationTime(seconds(t1 - t0));
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["folder_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["ours_s"] = ours / runs;
    state.counters["zip_s"] = zipOk ? zipTime / runs : -1;
    state.counters["ratio"] = zipOk && zipTime > 0 ? ours / zipTime : -1;
    if (!sevenZip.empty()) state.counters[sevenZip + "_s"] = sevenOk ? sevenTime / runs : -1;
    state.counters["size_ratio"] = sizeRatio;
    state.counters["ours_MB_per_s"] = static_cast<double>(bytes) / 1e6 / (ours / runs);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    fs::remove_all(work);
}

BENCHMARK(BM_StoreFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
