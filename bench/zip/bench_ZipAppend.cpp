// Adding one small member to a big existing archive, with our classes and
// with `zip -q` (Info-ZIP, which also writes a new archive beside the old
// one and renames it), in the same run, on copies of the same archive.
//
// Our change never writes the archive in place: it works on a copy that
// shares the archive's blocks where the file system can (btrfs, XFS), and
// that is a full copy elsewhere (ext4). `shares_blocks` says which one this
// run measured.
//
// VANTOREL_BENCH_PATH names an existing archive to start from; without it an
// archive of VANTOREL_BENCH_ZIP_MB MiB (512 by default) of mixed content is
// generated. VANTOREL_BENCH_DIR names the folder to work in (a folder on a
// file system that shares blocks shows that case); the temporary folder
// otherwise. Counters: archive_MiB, ours_s, zip_s, ratio (ours / zip, lower
// is better), peak_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

void makeArchive(const fs::path& work, const fs::path& zipPath, std::uint64_t totalBytes) {
    const fs::path tree = work / "tree";
    makeMixedTree(tree, totalBytes, false);
    runPeer({"zip", "-r", "-1", "-q", zipPath.string(), "."}, {.folder = tree.string(), .quiet = true});
    fs::remove_all(tree);
}

bool sharesBlocks(const fs::path& folder) {
    const fs::path a = folder / "probe-a", b = folder / "probe-b";
    std::ofstream(a) << "probe";
    const platform::UniqueFd from(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    const platform::UniqueFd to(::open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const bool shared = from.valid() && to.valid() && ::ioctl(to.get(), FICLONE, from.get()) == 0;
    fs::remove(a);
    fs::remove(b);
    return shared;
}

void BM_AppendSmallMember(benchmark::State& state) {
    const char* dirEnv = std::getenv("VANTOREL_BENCH_DIR");
    const fs::path work = scratchFolder("append", dirEnv && *dirEnv ? fs::path(dirEnv) : fs::temp_directory_path());
    fs::path original;
    if (const char* given = std::getenv("VANTOREL_BENCH_PATH"); given && *given) {
        original = fs::absolute(given);
    } else {
        original = work / "original.zip";
        makeArchive(work, original, envNumber("VANTOREL_BENCH_ZIP_MB", 512) << 20);
    }
    const fs::path small = work / "small.txt";
    std::ofstream(small) << "one small member added to a big archive\n";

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
            if (!archive.Open(a.string(), true) || archive.AddItemWithRawPath(small.string(), "small.txt", 0) <= 0 ||
                !archive.Close())
                state.SkipWithError(("our append failed: " + archive.ErrorMessage()).c_str());
        }
        const auto t1 = std::chrono::steady_clock::now();
        const bool zipOk =
            runPeer({"zip", "-q", b.string(), "small.txt"}, {.folder = work.string(), .quiet = true}).ok();
        // Info-ZIP does not sync; the time to bring its file to the disk
        // counts as ours does.
        const platform::UniqueFd fd(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.valid()) {
            ::fsync(fd.get());
        }
        const auto t2 = std::chrono::steady_clock::now();
        zip.add(seconds(t1 - t0), zipOk ? seconds(t2 - t1) : -1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(original)) / (1 << 20);
    state.counters["shares_blocks"] = sharesBlocks(work) ? 1 : 0;
    zip.report(state);
    fs::remove_all(work);
}

BENCHMARK(BM_AppendSmallMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
