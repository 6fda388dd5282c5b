// Changing a big existing archive, with our classes and with `zip -q`
// (Info-ZIP, which also writes a new archive beside the old one and renames
// it), in the same run, on copies of the same archive: adding one small
// member, and taking out the first one, which slides every member after it
// down (the kernel's copy between the archive and its rewrite).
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// The archive every run starts from: VANTOREL_BENCH_PATH's, or one made in `work`.
fs::path originalIn(const fs::path& work) {
    if (const char* given = std::getenv("VANTOREL_BENCH_PATH"); given && *given) return fs::absolute(given);
    const fs::path original = work / "original.zip";
    makeArchive(work, original, envNumber("VANTOREL_BENCH_ZIP_MB", 512) << 20);
    return original;
}

// Each run: `ours` changes one fresh copy of `original`, Info-ZIP (`zipArgv`
// with the path of its copy) another, in `work`.
void againstZip(benchmark::State& state, const fs::path& work, const fs::path& original,
                const std::function<std::string(const fs::path&)>& ours,
                const std::function<std::vector<std::string>(const fs::path&)>& zipArgv) {
    Comparison zip("zip");
    for (auto _ : state) {
        const fs::path a = work / "ours.zip", b = work / "zip.zip";
        freshCopies(original, {a, b});
        const auto t0 = std::chrono::steady_clock::now();
        if (const std::string failure = ours(a); !failure.empty()) state.SkipWithError(failure.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        const bool zipOk = runPeer(zipArgv(b), {.folder = work.string(), .quiet = true}).ok();
        syncFile(b);  // Info-ZIP does not sync
        const auto t2 = std::chrono::steady_clock::now();
        zip.add(seconds(t1 - t0), zipOk ? seconds(t2 - t1) : -1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(original)) / (1 << 20);
    state.counters["shares_blocks"] = sharesBlocks(work) ? 1 : 0;
    zip.report(state);
    fs::remove_all(work);
}

void BM_AppendSmallMember(benchmark::State& state) {
    const fs::path work = workFolder("append");
    const fs::path original = originalIn(work);
    const fs::path small = work / "small.txt";
    std::ofstream(small) << "one small member added to a big archive\n";
    againstZip(
        state, work, original,
        [&](const fs::path& path) -> std::string {
            zip::ZipArchive archive;
            if (!archive.Open(path.string(), true) || archive.AddItemWithRawPath(small.string(), "small.txt", 0) <= 0 ||
                !archive.Close())
                return "our append failed: " + archive.ErrorMessage();
            return {};
        },
        [](const fs::path& path) {
            return std::vector<std::string>{"zip", "-q", path.string(), "small.txt"};
        });
}
BENCHMARK(BM_AppendSmallMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveFirstMember(benchmark::State& state) {
    const fs::path work = workFolder("remove");
    const fs::path original = originalIn(work);
    const std::string listing = runPeer({"zipinfo", "-1", original.string()}, {.capture = true, .quiet = true}).output;
    const std::string first = listing.substr(0, listing.find('\n'));
    againstZip(
        state, work, original,
        [](const fs::path& path) -> std::string {
            zip::ZipArchive archive;
            if (!archive.Open(path.string(), true) || !archive.RemoveEntry(1) || !archive.Compact() || !archive.Close())
                return "our removal failed: " + archive.ErrorMessage();
            return {};
        },
        [&](const fs::path& path) {
            return std::vector<std::string>{"zip", "-q", "-d", path.string(), first};
        });
}
BENCHMARK(BM_RemoveFirstMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
