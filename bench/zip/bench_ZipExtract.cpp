// Extracting archives with our classes, with `bsdtar -xf` and with
// `unzip -o -q`, in the same run, on the same archive.
//
// Two archive shapes are generated: a release archive as Info-ZIP writes it
// (`zip -r -6` of nested folders of text, programs, already-compressed files
// and empty files, mostly small with some large ones, about 0.75 GB;
// VANTOREL_BENCH_ZIP_MEMBERS members, 5001 by default; kept in the temporary
// folder's "vantorel-bench-cache" between runs), and few large members
// (VANTOREL_BENCH_ZIP_MB MiB, 64 by default). VANTOREL_BENCH_PATH names any
// archive to measure instead. The many members are extracted as the update
// does (on several threads) and in order (one entry after the other, on one
// thread); each run alternates which goes first, ours or the peers.
//
// Counters: ours_s, bsdtar_s, unzip_s, ratio = ours / bsdtar (lower is better),
// unzip_ratio = ours / unzip, and our peak RSS in MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/zip/ArchiveTestSupport.h"
#include "Comparison.h"
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "zip/ArchiveExtractor.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The fields a member's local header and its directory record share, from
// the version needed to the extra field's length.
void putSharedFields(std::string& s, std::uint32_t crc, std::size_t packed, std::size_t size, std::size_t nameLength) {
    put16(s, 20);
    put16(s, 0);
    put16(s, 8);
    put16(s, 0x6000);
    put16(s, 0x5A21);
    put32(s, crc);
    put32(s, static_cast<std::uint32_t>(packed));
    put32(s, static_cast<std::uint32_t>(size));
    put16(s, static_cast<std::uint32_t>(nameLength));
    put16(s, 0);
}

// Writes the archive member by member, so its size never shows in memory.
void makeArchive(const std::string& path, std::uint64_t totalBytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string dir;
    std::uint64_t offset = 0;
    std::uint64_t made = 0;
    std::uint32_t n = 0;
    const std::size_t sizes[] = {4096, 65536, 300000, 1 << 20, 4 << 20};
    while (made < totalBytes) {
        const std::size_t size = sizes[n % 5];
        const std::string data = makeContent(size, contentKind(n), 7919u * (n + 1));
        const std::string packed = ziptest::rawDeflate(data, 6);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const std::string name = "d" + std::to_string(n / 100) + "/f" + std::to_string(n) + ".bin";
        std::string lh;
        put32(lh, 0x04034B50);
        putSharedFields(lh, crc, packed.size(), data.size(), name.size());
        lh += name;
        std::fwrite(lh.data(), 1, lh.size(), f);
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::string cr;
        put32(cr, 0x02014B50);
        put16(cr, 0x0314);
        putSharedFields(cr, crc, packed.size(), data.size(), name.size());
        put16(cr, 0);
        put16(cr, 0);
        put16(cr, 0);
        put32(cr, 0x81A40000u);
        put32(cr, static_cast<std::uint32_t>(offset));
        dir += cr + name;
        offset += lh.size() + packed.size();
        made += size;
        ++n;
    }
    std::fwrite(dir.data(), 1, dir.size(), f);
    std::string end;
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, n);
    put16(end, n);
    put32(end, static_cast<std::uint32_t>(dir.size()));
    put32(end, static_cast<std::uint32_t>(offset));
    put16(end, 0);
    std::fwrite(end.data(), 1, end.size(), f);
    std::fclose(f);
}

// Text that compresses as source code and documents do: lines of words
// drawn from a small vocabulary, the common ones far more often.
std::string makeText(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {
        "the",      "of",       "and",         "to",       "in",       "is",     "for",    "return",  "if",
        "else",     "const",    "std::string", "int",      "value",    "file",   "folder", "archive", "entry",
        "size",     "name",     "path",        "data",     "read",     "write",  "open",   "close",   "error",
        "message",  "window",   "volume",      "buffer",   "count",    "index",  "result", "true",    "false",
        "{",        "}",        "(",           ")",        ";",        "=",      "==",     "+",       "->",
        "//",       "#include", "namespace",   "class",    "struct",   "void",   "auto",   "while",   "break",
        "continue", "static",   "inline",      "template", "typename", "nullptr"};
    constexpr std::size_t kWords = sizeof words / sizeof words[0];
    std::string s;
    s.reserve(size + 64);
    Xorshift next(seed | 1);
    while (s.size() < size) {
        s.append((next() % 4) * 4, ' ');
        const int n = 3 + static_cast<int>(next() % 9);
        for (int i = 0; i < n; ++i) {
            // Squaring a uniform draw favours the first words, as in real text.
            const std::uint32_t r = next() % 1000;
            s += words[(r * r / 1000) * kWords / 1000];
            if (next() % 7 == 0) s += std::to_string(next() % 1000);
            s += ' ';
        }
        s += '\n';
    }
    s.resize(size);
    return s;
}

// Bytes that compress as programs and libraries do: short runs of
// instruction-like noise, tables of small numbers and stretches of zeros.
std::string makeBinary(std::size_t size, std::uint32_t seed) {
    std::string s;
    s.reserve(size + 4096);
    Xorshift next(seed | 1);
    while (s.size() < size) {
        const std::uint32_t kind = next() % 8;
        const std::size_t len = 16 + next() % 512;
        if (kind < 4) {
            for (std::size_t i = 0; i < len; ++i)
                s += static_cast<char>("\x48\x89\x8b\xe8\x0f\x85\x00\xff"[next() % 8] +
                                       (next() % 4 == 0 ? next() % 256 : 0));
        } else if (kind < 7) {
            for (std::size_t i = 0; i < len; i += 4) {
                const std::uint32_t v = next() % 4096;
                s.append(reinterpret_cast<const char*>(&v), 4);
            }
        } else {
            s.append(len, '\0');
        }
    }
    s.resize(size);
    return s;
}

// A folder of what a software release holds: thousands of mostly small
// files (sources and documents, programs and libraries, pictures and other
// already-compressed data, a few empty ones) in nested folders, with some
// large members among them; then zipped by Info-ZIP's own zip, as release
// archives are.
bool makeManyMemberArchive(const fs::path& work, const std::string& archivePath, std::uint32_t members) {
    const fs::path src = work / "tree";
    fs::remove_all(src);
    fs::create_directories(src);
    Xorshift next(2463534242u);
    // Folders two levels deep, about twenty files each.
    std::vector<fs::path> folders;
    const std::uint32_t top = std::max<std::uint32_t>(1, members / 400);
    for (std::uint32_t t = 0; t < top; ++t)
        for (std::uint32_t f = 0; f < 20; ++f)
            folders.push_back(src / ("part" + std::to_string(t)) / ("dir" + std::to_string(f)));
    for (const auto& f : folders) fs::create_directories(f);
    for (std::uint32_t n = 0; n < members; ++n) {
        const double u = (next() % 10000) / 10000.0;
        // One in forty-five members is large (1 to 16 MB); the rest spread
        // on a log scale from 100 bytes to 200 KB.
        std::size_t size = n % 45 == 7 ? static_cast<std::size_t>(1e6 * std::pow(16.0, u))
                                       : static_cast<std::size_t>(100.0 * std::pow(2000.0, u));
        const std::uint32_t kind = next() % 20;
        std::string data, ext;
        if (kind == 0) {
            size = 0;
            ext = ".txt";
        } else if (kind < 10) {
            data = makeText(size, next());
            ext = kind % 3 == 0 ? ".txt" : kind % 3 == 1 ? ".cpp" : ".html";
        } else if (kind < 15) {
            data = makeBinary(size, next());
            ext = kind % 2 ? ".so" : "";
        } else {
            // Pictures, sounds and packed data: already compressed.
            data = makeContent(size, Content::Incompressible, next());
            ext = kind % 3 == 0 ? ".jpg" : kind % 3 == 1 ? ".png" : ".gz";
        }
        const fs::path file = folders[next() % folders.size()] / ("file" + std::to_string(n) + ext);
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    const std::string partial = archivePath + ".part";
    fs::remove(partial);
    const bool made = runPeer({"zip", "-r", "-6", "-q", partial, "."}, {.folder = src.string(), .quiet = true}).ok();
    fs::remove_all(src);
    if (!made) return false;
    fs::rename(partial, archivePath);
    return true;
}

// The generated archive is kept between runs: making it takes far longer
// than extracting it.
std::string cachedManyMemberArchive(std::uint32_t members) {
    const fs::path cache = fs::temp_directory_path() / "vantorel-bench-cache";
    fs::create_directories(cache);
    const std::string path = (cache / ("release-" + std::to_string(members) + "-v3.zip")).string();
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    return makeManyMemberArchive(cache, path, members) ? path : std::string();
}

// As the update unpacks its release archive: every entry, members on
// several threads (VANTOREL_BENCH_THREADS, one per processor by default).
bool extractOurs(const std::string& archivePath, const std::string& out) {
    zip::ZipArchive archive;
    if (!archive.Open(archivePath, false)) return false;
    bool ok;
    {
        const char* threads = std::getenv("VANTOREL_BENCH_THREADS");
        zip::ArchiveExtractor extractor(archive, out, threads && *threads ? std::atoi(threads) : 0);
        ok = extractor.Run() == 0;
    }
    archive.Close();
    return ok;
}

// As a caller that takes the entries one after the other does, on its
// own thread: MakeDestination, then Extract, in the archive's order.
bool extractInOrder(const std::string& archivePath, const std::string& out) {
    zip::ZipArchive archive;
    if (!archive.Open(archivePath, false)) return false;
    bool ok = true;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto entry = archive.Entry(i);
        ok = entry && entry->Extract(entry->MakeDestination(out, false)) && ok;
    }
    archive.Close();
    return ok;
}

using Extraction = bool (*)(const std::string&, const std::string&);

// Times the three extractions of one archive, each into an empty folder, in
// turn: ours first in one run, the peers first in the next, so the page
// cache and the disk's writeback favour none.
void compare(benchmark::State& state, const fs::path& work, const std::string& archivePath,
             Extraction extract = extractOurs) {
    Comparison bsdtar("bsdtar"), unzip("unzip");
    int run = 0;
    for (auto _ : state) {
        const fs::path a = work / "ours", b = work / "bsdtar", c = work / "unzip";
        double ours = 0, theirs = 0, unzipped = 0;
        const auto fresh = [](const fs::path& p) {
            fs::remove_all(p);
            fs::create_directories(p);
            ::sync();
        };
        const auto timeOurs = [&] {
            fresh(a);
            const auto t0 = std::chrono::steady_clock::now();
            if (!extract(archivePath, a.string())) state.SkipWithError("our extraction failed");
            ours = seconds(std::chrono::steady_clock::now() - t0);
        };
        const auto timePeers = [&] {
            fresh(b);
            theirs = peerSeconds({"bsdtar", "-xf", archivePath, "-C", b.string()}, {.quiet = true});
            fresh(c);
            unzipped = peerSeconds({"unzip", "-o", "-q", archivePath, "-d", c.string()}, {.quiet = true});
        };
        if (run % 2 == 0) {
            timeOurs();
            timePeers();
        } else {
            timePeers();
            timeOurs();
        }
        std::fprintf(stderr, "  run %d (%s first): ours %.3f s, bsdtar %.3f s, ratio %.2f\n", run + 1,
                     run % 2 == 0 ? "ours" : "peers", ours, theirs, theirs > 0 ? ours / theirs : -1.0);
        ++run;
        bsdtar.add(ours, theirs);
        unzip.add(ours, unzipped);
        state.SetIterationTime(ours);
    }
    std::error_code ec;
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archivePath, ec)) / (1 << 20);
    unzip.report(state, "unzip_ratio");
    bsdtar.report(state);
    for (const auto& p : {"ours", "bsdtar", "unzip"}) fs::remove_all(work / p, ec);
}

void BM_ExtractGivenArchive(benchmark::State& state, std::string path) {
    const fs::path work = scratchFolder("extract");
    compare(state, work, path);
    fs::remove_all(work);
}

// The release-like archive, unpacked the way `extract` does.
void extractManyMembers(benchmark::State& state, Extraction extract) {
    const auto members = static_cast<std::uint32_t>(envNumber("VANTOREL_BENCH_ZIP_MEMBERS", 5001));
    const std::string archivePath = cachedManyMemberArchive(members);
    const fs::path work = scratchFolder("extract");
    if (archivePath.empty()) {
        state.SkipWithError("zip could not make the archive");
        for (auto _ : state) {}
    } else {
        compare(state, work, archivePath, extract);
        state.counters["members"] = members;
    }
    fs::remove_all(work);
}

void BM_ExtractManyMembers(benchmark::State& state) { extractManyMembers(state, extractOurs); }

void BM_ExtractManyMembersInOrder(benchmark::State& state) { extractManyMembers(state, extractInOrder); }

void BM_ExtractFewLargeMembers(benchmark::State& state) {
    const fs::path work = scratchFolder("extract");
    const std::string archivePath = (work / "large.zip").string();
    makeArchive(archivePath, envNumber("VANTOREL_BENCH_ZIP_MB", 64) << 20);
    compare(state, work, archivePath);
    fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* given = std::getenv("VANTOREL_BENCH_PATH"); given && *given) {
        benchmark::RegisterBenchmark("BM_ExtractGivenArchive", BM_ExtractGivenArchive, std::string(given))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    } else {
        benchmark::RegisterBenchmark("BM_ExtractManyMembers", BM_ExtractManyMembers)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark("BM_ExtractManyMembersInOrder", BM_ExtractManyMembersInOrder)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
        benchmark::RegisterBenchmark("BM_ExtractFewLargeMembers", BM_ExtractFewLargeMembers)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
