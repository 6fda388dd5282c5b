// Saving a hexadecimal dump of one file, in each layout, against the peer
// tool that prints the same text, in the same run and on the same file:
// raw against `xxd -p -u`, organized against `hexdump -Cv`, organized with
// repeats folded against `hexdump -C`.
//
// VANTOREL_BENCH_PATH names the file to dump; without it a file of
// VANTOREL_BENCH_MB MiB (64 by default; 1024 for the 1 GiB figure) is
// generated, half random bytes and half runs of repeated lines, written in
// small records as most programs write. Counters:
// ours_s, the peer's time (xxd_s or hexdump_s), ratio (ours / peer, lower is
// better), ours_MBps and peak_rss_MiB. Every layout runs six times, ours and
// the peer in turn first, and its ratio is the median over the pairs of
// runs as below, ratio_low and ratio_high the lowest and highest single
// run's; stderr has each run. The raw case adds its floor: a raw
// dump is two characters a byte, so nothing can save it faster than writing
// that many bytes the way a dump is saved. floor_s is the time to write them
// through the same replacing file (an unnamed temporary in the target's
// folder, in writes of 8 MiB from one buffer, its mode set, named over the
// target, no fsync as the dump makes none), with nothing read or formatted.
// floor_ratio is ours / floor, each run timing both, in turn first, as the
// second of two large writes in a row tends to run faster. Runs go in
// pairs, one of each order, so that the order's advantage cancels within
// a pair: the figure is the median over the pairs of the geometric mean of
// the pair's two ratios (a median over single runs picks the runs of one
// order, and with an even count of runs the higher middle one), a median as
// a busy machine makes single runs stray widely. Each timed write, the
// dump's and the floors', follows an untimed write of as many bytes, so
// that all start with the same memory at hand, and the dump's file is
// read through first so that it is dumped from the page cache; stderr has
// each run.
// The dump sets the text's room aside before writing it, which the floor
// does not; floor_reserved_s and floor_reserved_ratio are the same floor
// with its room set aside too, to show what is left of the gap once that
// is counted out.
#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"

#include "browser/HexDumpFile.h"
#include "platform/identity/ChosenEntry.h"
#include "platform/identity/HeldFolder.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/ReplacingFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using browser::HexDumpFile;
using browser::HexDumpFormatter;

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

struct Work {
    fs::path dir;
    std::string source;
    bool generated = false;
    std::uint64_t bytes = 0;
};

const Work& work() {
    static Work w = [] {
        Work k;
        k.dir = scratchFolder("hexdump");
        if (const char* given = std::getenv("VANTOREL_BENCH_PATH")) {
            k.source = given;
        } else {
            const std::uint64_t size = envNumber("VANTOREL_BENCH_MB", 64) << 20;
            k.source = (k.dir / "source.bin").string();
            k.generated = true;
            std::ofstream f(k.source, std::ios::binary);
            // Mebibytes of random bytes and of repeated lines in turn.
            for (std::uint64_t done = 0; done < size; done += 1 << 20) {
                const auto mib = std::uint32_t(done >> 20);
                const std::string block = makeContent(
                    1 << 20, mib % 2 == 0 ? Content::Incompressible : Content::Repetitive, 2463534242u + mib);
                // In 10 KiB records, as archivers and many other programs
                // write: such a file sits in the page cache in small pages,
                // which cost far more to read than one written in large writes.
                const std::size_t length = std::size_t(std::min<std::uint64_t>(block.size(), size - done));
                for (std::size_t at = 0; at < length; at += 10240)
                    f.write(block.data() + at, std::streamsize(std::min<std::size_t>(10240, length - at)));
            }
        }
        k.bytes = fs::file_size(k.source);
        return k;
    }();
    return w;
}

// Writes `bytes` bytes of text to `name` in `folder` as a dump is saved,
// setting their room aside first when `reserve`; returns the seconds it
// took, the file closed, or -1.
double writeFloor(const fs::path& folder, const std::string& name, std::uint64_t bytes, bool reserve = false) {
    const std::string block(8 << 20, 'A');
    const platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto t0 = std::chrono::steady_clock::now();
    platform::ReplacingFile out(dir.get(), name, platform::ReplacingFile::Mode::Replace,
                                platform::ReplacingFile::Temporary::Unnamed);
    if (reserve && !out.reserve(bytes)) return -1;
    for (std::uint64_t done = 0; out.valid() && done < bytes; done += block.size()) {
        if (!out.write(block.data(), std::size_t(std::min<std::uint64_t>(block.size(), bytes - done)))) return -1;
    }
    if (!out.setMode(0644) || !out.commit(false)) return -1;
    return seconds(std::chrono::steady_clock::now() - t0);
}

// Reads the whole file and drops the bytes: it is then in the page cache.
void readThrough(const std::string& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<char> buffer(1 << 20);
    while (fd && ::read(fd.get(), buffer.data(), buffer.size()) > 0) {}
}

// The median over pairs of runs in turn (the floor or the peer first, then
// ours first) of each pair's geometric mean ratio; -1 without a whole pair
// measured.
double pairedMedian(const std::vector<double>& ratios) {
    std::vector<double> pairs;
    for (std::size_t i = 0; i + 1 < ratios.size(); i += 2)
        if (ratios[i] > 0 && ratios[i + 1] > 0) pairs.push_back(std::sqrt(ratios[i] * ratios[i + 1]));
    if (pairs.empty()) return -1;
    std::sort(pairs.begin(), pairs.end());
    const std::size_t mid = pairs.size() / 2;
    return pairs.size() % 2 ? pairs[mid] : std::sqrt(pairs[mid - 1] * pairs[mid]);
}

void dumpCase(benchmark::State& state, HexDumpFormatter::Layout layout, std::vector<std::string> peer) {
    const Work& k = work();
    const std::string ours = (k.dir / "ours.txt").string();
    const std::string theirs = (k.dir / "peer.txt").string();
    peer.push_back(k.source);
    const std::string floorName = "floor.txt";
    const bool raw = layout == HexDumpFormatter::Layout::Raw;
    Comparison runs(peer[0]);
    double floorS = 0, reservedS = 0;
    std::vector<double> floorRatios, reservedRatios, peerRatios;
    for (auto _ : state) {
        // Each run writes a new file, as a first dump does: replacing an
        // earlier one makes ext4 start writing the new text out at the
        // rename, which times the disk rather than the dump. Each timed part
        // starts with no dirty data waiting, so none pays for another's
        // write-back.
        fs::remove(ours);
        fs::remove(theirs);
        double f = 0, fr = 0;
        // Every timed write, the dump's and the floors', starts right after
        // an untimed write of as many bytes was removed, with nothing synced
        // in between: the page cache then takes back pages just freed. On a
        // virtual machine that hands memory left free for a couple of
        // seconds back to its host, a write into pages the host must fault
        // back in costs three to six times as much, and a sync before the
        // write takes as long as the machine's other dirty data does: which
        // of the parts happened to wait decided the ratio, not the dump.
        const auto warm = [&] {
            ::sync();
            writeFloor(k.dir, floorName, 2 * k.bytes);
            fs::remove(k.dir / floorName);
        };
        // The third timed write in a row runs markedly slower on such a
        // machine, whoever makes it: the dump and the floor take the first
        // two places in turn, and the floor with its room set aside, a side
        // figure, always comes last.
        const auto timeFloor = [&] {
            warm();
            f = writeFloor(k.dir, floorName, 2 * k.bytes);
            fs::remove(k.dir / floorName);
            if (f < 0) state.SkipWithError("the floor could not be written");
        };
        const auto timeReservedFloor = [&] {
            warm();
            fr = writeFloor(k.dir, floorName, 2 * k.bytes, true);
            fs::remove(k.dir / floorName);
            if (fr < 0) state.SkipWithError("the floor could not be written");
        };
        // The peer comes first in every other run and last in the others,
        // so that neither has the machine's quieter moment to itself.
        double p = 0;
        const auto timePeer = [&] {
            ::sync();
            p = peerSeconds(peer, {.outputFile = theirs});
            if (p < 0) state.SkipWithError("the peer tool failed");
            fs::remove(theirs);
        };
        const bool floorFirst = runs.runs() % 2 == 0;
        const bool peerFirst = !floorFirst;
        if (peerFirst) timePeer();
        if (raw && floorFirst) timeFloor();
        if (raw) {
            warm();
            // The floor reads nothing: the file dumped must be in the page
            // cache too, not partly dropped by the writes before it when
            // memory is short, or the dump would be timing the disk's reads.
            readThrough(k.source);
        } else {
            ::sync();
        }
        const auto t0 = std::chrono::steady_clock::now();
        // As the window hands it over: the file open, and the folder the
        // save dialog listed, held, with the name given there.
        const platform::UniqueFd source(::open(k.source.c_str(), O_RDONLY | O_CLOEXEC));
        platform::ChosenEntry target;
        target.folder = platform::HeldFolder::open(fs::path(ours).parent_path().string());
        target.name = fs::path(ours).filename().string();
        const HexDumpFile::Result r = HexDumpFile::save(source.get(), target, layout);
        const auto t1 = std::chrono::steady_clock::now();
        if (r.status != HexDumpFile::Status::Saved) state.SkipWithError("our dump failed");
        fs::remove(ours);
        if (raw && !floorFirst) timeFloor();
        if (raw) timeReservedFloor();
        if (!peerFirst) timePeer();
        runs.add(seconds(t1 - t0), p);
        state.SetIterationTime(seconds(t1 - t0));
        peerRatios.push_back(p > 0 ? seconds(t1 - t0) / p : -1);
        std::fprintf(stderr, "%s run %d (%s first): ours %.3f s, %s %.3f s, ratio %.3f\n", peer[0].c_str(), runs.runs(),
                     peerFirst ? "peer" : "ours", seconds(t1 - t0), peer[0].c_str(), p, peerRatios.back());
        if (raw) {
            floorS += f;
            reservedS += fr;
            floorRatios.push_back(f > 0 ? seconds(t1 - t0) / f : -1);
            reservedRatios.push_back(fr > 0 ? seconds(t1 - t0) / fr : -1);
            // Each run, for the figure's spread: a median hides how far single runs stray.
            std::fprintf(stderr,
                         "raw run %d (%s first): ours %.3f s, floor %.3f s, ratio %.2f, reserved %.3f s, ratio %.2f\n",
                         runs.runs(), floorFirst ? "floor" : "ours", seconds(t1 - t0), f, floorRatios.back(), fr,
                         reservedRatios.back());
        }
    }
    state.counters["file_MiB"] = double(k.bytes) / (1 << 20);
    runs.report(state);
    // The total's ratio lets one slow run weigh for all: the paired median.
    state.counters["ratio"] = pairedMedian(peerRatios);
    const auto [low, high] = std::minmax_element(peerRatios.begin(), peerRatios.end());
    state.counters["ratio_low"] = peerRatios.empty() ? -1 : *low;
    state.counters["ratio_high"] = peerRatios.empty() ? -1 : *high;
    const double oursS = runs.oursMean() * runs.runs();
    state.counters["ours_MBps"] = oursS > 0 ? double(k.bytes) * runs.runs() / oursS / 1e6 : 0;
    if (raw) {
        state.counters["floor_s"] = floorS / runs.runs();
        state.counters["floor_ratio"] = pairedMedian(floorRatios);
        state.counters["floor_reserved_s"] = reservedS / runs.runs();
        state.counters["floor_reserved_ratio"] = pairedMedian(reservedRatios);
    }
    fs::remove(ours);
    fs::remove(theirs);
}

void BM_RawAgainstXxd(benchmark::State& s) { dumpCase(s, HexDumpFormatter::Layout::Raw, {"xxd", "-p", "-u"}); }
void BM_OrganizedAgainstHexdumpCv(benchmark::State& s) {
    dumpCase(s, HexDumpFormatter::Layout::Canonical, {"hexdump", "-Cv"});
}
void BM_EcoOrganizedAgainstHexdumpC(benchmark::State& s) {
    dumpCase(s, HexDumpFormatter::Layout::CanonicalSqueezed, {"hexdump", "-C"});
}

BENCHMARK(BM_RawAgainstXxd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_OrganizedAgainstHexdumpCv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_EcoOrganizedAgainstHexdumpC)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Work& k = work();
    if (k.generated) fs::remove(k.source);
    fs::remove_all(k.dir);
    return 0;
}
