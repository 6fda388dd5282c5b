// Taking out the first member of a big archive, which slides every member
// after it down (the kernel's copy between the archive and its rewrite),
// against `zip -d`, on copies of the same archive in the same run.
// VANTOREL_BENCH_ZIP_MB sets the archive's size in MiB (512 by default);
// VANTOREL_BENCH_DIR the folder to work in, the temporary folder otherwise.
// Counters: archive_MiB, ours_s, zip_s, ratio (ours / zip, lower is better),
// peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/system/UniqueFd.h"
#include "zip/ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

void BM_RemoveFirstMember(benchmark::State& state) {
    const char* dirEnv = std::getenv("VANTOREL_BENCH_DIR");
    const fs::path work = scratchFolder("compact", dirEnv && *dirEnv ? fs::path(dirEnv) : fs::temp_directory_path());
    const fs::path original = work / "original.zip";
    const fs::path tree = work / "tree";
    makeMixedTree(tree, envNumber("VANTOREL_BENCH_ZIP_MB", 512) << 20, false);
    runPeer({"zip", "-r", "-1", "-q", original.string(), "."}, {.folder = tree.string(), .quiet = true});
    fs::remove_all(tree);
    const std::string listing = runPeer({"zipinfo", "-1", original.string()}, {.capture = true, .quiet = true}).output;
    const std::string first = listing.substr(0, listing.find('\n'));

    Comparison zip("zip");
    for (auto _ : state) {
        const fs::path a = work / "ours.zip", b = work / "zip.zip";
        fs::remove(a);
        fs::remove(b);
        fs::copy_file(original, a);
        fs::copy_file(original, b);
        ::sync();
        const auto t0 = std::chrono::steady_clock::now();
        {
            zip::ZipArchive archive;
            if (!archive.Open(a.string(), true) || !archive.RemoveEntry(1) || !archive.Compact() || !archive.Close())
                state.SkipWithError(("our removal failed: " + archive.ErrorMessage()).c_str());
        }
        const auto t1 = std::chrono::steady_clock::now();
        const bool zipOk = runPeer({"zip", "-q", "-d", b.string(), first}, {.quiet = true}).ok();
        // Info-ZIP does not sync; the time to bring its file to the disk
        // counts as ours does.
        const platform::UniqueFd fd(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.valid()) ::fsync(fd.get());
        const auto t2 = std::chrono::steady_clock::now();
        zip.add(seconds(t1 - t0), zipOk ? seconds(t2 - t1) : -1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(original)) / (1 << 20);
    zip.report(state);
    fs::remove_all(work);
}

BENCHMARK(BM_RemoveFirstMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
