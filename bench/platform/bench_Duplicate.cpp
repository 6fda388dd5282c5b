// Duplicating an item, as the browser's Duplicate does, against `cp` on the
// same source in the same run, in pairs in turn (one run with ours first,
// the next with the peer's first): one big file (the kernel's copy, sliced
// so a stop is heard), a tree of mixed files, and 20,000 small files in a
// user's tree (the per-file cost) against `cp -a`, which also keeps modes,
// dates and attributes. VANTOREL_BENCH_PATH names a user's folder (or file)
// duplicated in place of the generated data; VANTOREL_BENCH_DIR the folder
// to work in (a file system that shares blocks shows that case), the
// temporary folder otherwise. Counters: ours_s, cp_s, ratio (ours / cp,
// lower is better), peak_rss_MiB; each pair is printed on the error output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/writing/TreeCopier.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

void duplicateAgainstCp(benchmark::State& state, const std::string& name, const fs::path& work, const fs::path& source,
                        const std::vector<std::string>& cpOptions) {
    Comparison cp("cp");
    const fs::path ours = work / "ours", theirs = work / "theirs";
    std::vector<std::string> argv{"cp"};
    argv.insert(argv.end(), cpOptions.begin(), cpOptions.end());
    argv.push_back(source.string());
    argv.push_back(theirs.string());
    int run = 0;
    for (auto _ : state) {
        double oursSeconds = 0, cpSeconds = 0;
        const auto timeOurs = [&] {
            fs::remove_all(ours);
            ::sync();
            const auto t0 = std::chrono::steady_clock::now();
            const platform::TreeCopier::Result r =
                platform::TreeCopier::copy(source.string(), work.string(), [](int) { return std::string("ours"); });
            oursSeconds = seconds(std::chrono::steady_clock::now() - t0);
            if (!r.copied || !r.notCopied.empty()) state.SkipWithError("our duplicate failed");
        };
        const auto timeCp = [&] {
            fs::remove_all(theirs);
            ::sync();
            cpSeconds = peerSeconds(argv);
        };
        if (run % 2 == 0) {
            timeOurs();
            timeCp();
        } else {
            timeCp();
            timeOurs();
        }
        std::fprintf(stderr, "  %s run %d (%s first): ours %.3f s, cp %.3f s, ratio %.2f\n", name.c_str(), run + 1,
                     run % 2 == 0 ? "ours" : "cp", oursSeconds, cpSeconds,
                     cpSeconds > 0 ? oursSeconds / cpSeconds : -1.0);
        ++run;
        cp.add(oursSeconds, cpSeconds);
        state.SetIterationTime(oursSeconds);
    }
    cp.report(state);
    fs::remove_all(ours);
    fs::remove_all(theirs);
}

void BM_DuplicateBigFile(benchmark::State& state) {
    const fs::path work = workFolder("duplicate-file");
    const fs::path source = work / "big.bin";
    {
        std::ofstream f(source, std::ios::binary);
        const std::string block = makeContent(std::size_t(1) << 20, Content::Incompressible, 17);
        for (std::int64_t i = 0; i < state.range(0); ++i) f.write(block.data(), std::streamsize(block.size()));
    }
    state.counters["file_MiB"] = static_cast<double>(state.range(0));
    duplicateAgainstCp(state, "big file", work, source, {"-r", "--reflink=auto"});
    fs::remove_all(work);
}

void BM_DuplicateTree(benchmark::State& state) {
    const fs::path work = workFolder("duplicate-tree");
    const fs::path source = work / "tree";
    makeMixedTree(source, std::uint64_t(state.range(0)) << 20, true);
    state.counters["tree_MiB"] = static_cast<double>(state.range(0));
    duplicateAgainstCp(state, "mixed tree", work, source, {"-r", "--reflink=auto"});
    fs::remove_all(work);
}

// A user's tree of small files: sources, notes, mail, a photo library's
// side files. 0 to 16 KiB each, a few empty, in folders of 40 to 300
// entries, a few levels deep.
void makeSmallFilesTree(const fs::path& root, std::uint32_t files) {
    Xorshift next(20000);
    std::uint32_t made = 0;
    for (std::uint32_t f = 0; made < files; ++f) {
        const fs::path folder = root / ("project " + std::to_string(f / 8)) / ("part " + std::to_string(f % 8));
        fs::create_directories(folder);
        const std::uint32_t here = 40 + next() % 260;
        for (std::uint32_t i = 0; i < here && made < files; ++i, ++made) {
            const std::size_t size = next() % 10 == 0 ? 0 : next() % 16384;
            std::ofstream out(folder / ("file " + std::to_string(made) + (made % 3 ? ".txt" : ".c")), std::ios::binary);
            const std::string data = makeContent(size, contentKind(made), 7919u * (made + 1));
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }
}

void BM_DuplicateSmallFiles(benchmark::State& state) {
    const fs::path work = workFolder("duplicate-small");
    const fs::path source = work / "tree";
    makeSmallFilesTree(source, static_cast<std::uint32_t>(state.range(0)));
    state.counters["files"] = static_cast<double>(state.range(0));
    duplicateAgainstCp(state, "small files", work, source, {"-a"});
    fs::remove_all(work);
}

// The item VANTOREL_BENCH_PATH names, duplicated beside a copy of its own
// in the working folder, never in its own folder.
void BM_DuplicateChosen(benchmark::State& state, const fs::path& chosen) {
    if (!fs::exists(fs::symlink_status(chosen))) {
        state.SkipWithError("VANTOREL_BENCH_PATH names nothing");
        for (auto _ : state) {}
        return;
    }
    const fs::path work = workFolder("duplicate-chosen");
    duplicateAgainstCp(state, "chosen item", work, chosen, {"-a"});
    fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* chosen = std::getenv("VANTOREL_BENCH_PATH");
    if (chosen && *chosen) {
        benchmark::RegisterBenchmark("BM_DuplicateChosen", BM_DuplicateChosen, fs::path(chosen))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(6);
    } else {
        benchmark::RegisterBenchmark("BM_DuplicateBigFile", BM_DuplicateBigFile)
            ->Arg(512)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
        benchmark::RegisterBenchmark("BM_DuplicateTree", BM_DuplicateTree)
            ->Arg(256)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
        benchmark::RegisterBenchmark("BM_DuplicateSmallFiles", BM_DuplicateSmallFiles)
            ->Arg(20000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(6);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
