// Extracting archives with our classes, with `bsdtar -xf` and with
// `unzip -o -q`, in the same run, on the same archive.
//
// Two archive shapes are generated: many members as Info-ZIP writes them
// (`zip -r -6` of a folder of text, random binaries, already-compressed
// files, empty files and folders; VANTOREL_BENCH_ZIP_MEMBERS members, 600 by
// default, 5001 for the figure of a real release archive), and few large
// members (VANTOREL_BENCH_ZIP_MB MiB, 64 by default). VANTOREL_BENCH_PATH
// names any archive to measure instead.
//
// Counters: each tool's time (s), ratio = ours / bsdtar (lower is better),
// unzip_ratio = ours / unzip, and our peak RSS in MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/zip/ArchiveTestSupport.h"
#include "../../tests/zip/ToolRunner.h"
#include "BenchContent.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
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
        const std::string data = zipbench::makeContent(size, static_cast<int>(n % 3), 7919u * (n + 1));
        const std::string packed = ziptest::rawDeflate(data, 6);
        const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                          static_cast<uInt>(data.size())));
        const std::string name = "d" + std::to_string(n / 100) + "/f" + std::to_string(n) + ".bin";
        std::string lh;
        put32(lh, 0x04034B50);
        put16(lh, 20);
        put16(lh, 0);
        put16(lh, 8);
        put16(lh, 0x6000);
        put16(lh, 0x5A21);
        put32(lh, crc);
        put32(lh, static_cast<std::uint32_t>(packed.size()));
        put32(lh, static_cast<std::uint32_t>(data.size()));
        put16(lh, static_cast<std::uint32_t>(name.size()));
        put16(lh, 0);
        lh += name;
        std::fwrite(lh.data(), 1, lh.size(), f);
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::string cr;
        put32(cr, 0x02014B50);
        put16(cr, 0x0314);
        put16(cr, 20);
        put16(cr, 0);
        put16(cr, 8);
        put16(cr, 0x6000);
        put16(cr, 0x5A21);
        put32(cr, crc);
        put32(cr, static_cast<std::uint32_t>(packed.size()));
        put32(cr, static_cast<std::uint32_t>(data.size()));
        put16(cr, static_cast<std::uint32_t>(name.size()));
        put16(cr, 0);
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


// A folder of the mixed content a software release or a document archive
// holds, then zipped by Info-ZIP's own zip.
bool makeManyMemberArchive(const fs::path& work, const std::string& archivePath, std::uint32_t members) {
    const fs::path src = work / "tree";
    fs::create_directories(src);
    const std::uint32_t folders = std::max<std::uint32_t>(1, members / 25);
    for (std::uint32_t f = 0; f < folders; ++f) fs::create_directories(src / ("dir" + std::to_string(f)));
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (std::uint32_t n = 0; n < members; ++n) {
        // Sizes spread evenly on a log scale from 10 KB to 1 MB; one in
        // twenty files is empty.
        const double u = (next() % 10000) / 10000.0;
        std::size_t size = static_cast<std::size_t>(10000.0 * std::pow(100.0, u));
        const int kind = static_cast<int>(next() % 5);
        std::string data, ext;
        if (n % 20 == 19) {
            size = 0;
            ext = ".txt";
        } else if (kind == 0) {
            data = zipbench::makeContent(size, 0, next());
            ext = ".txt";
        } else if (kind == 1) {
            data = zipbench::makeContent(size, 1, next());
            ext = ".bin";
        } else if (kind == 2) {
            // gzip data: already compressed, so zip stores it deflated at no gain.
            const std::string text = zipbench::makeContent(size * 3, 0, next());
            uLongf cap = compressBound(static_cast<uLong>(text.size()));
            data.resize(cap);
            compress2(reinterpret_cast<Bytef*>(data.data()), &cap, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 6);
            data.resize(cap);
            ext = ".gz";
        } else if (kind == 3) {
            data = "\xFF\xD8\xFF\xE0" + zipbench::makeContent(size, 1, next());
            ext = ".jpg";
        } else {
            data = std::string("\0\0\0\x20" "ftypisom", 12) + zipbench::makeContent(size, 1, next());
            ext = ".mp4";
        }
        const fs::path file = src / ("dir" + std::to_string(n % folders)) / ("file" + std::to_string(n) + ext);
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, src.c_str());
    std::vector<std::string> argv = {"zip", "-r", "-6", "-q", archivePath, "."};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "zip", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(src);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


bool extractOurs(const std::string& archivePath, const std::string& out) {
    zip::ZipArchive archive;
    if (!archive.Open(archivePath, false)) return false;
    bool ok = true;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        ok = e->Extract(e->MakeDestination(out, false)) && ok;
    }
    archive.Close();
    return ok;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Times the three extractions of one archive, each into an empty folder.
void compare(benchmark::State& state, const fs::path& work, const std::string& archivePath) {
    double ours = 0, bsdtar = 0, unzip = 0;
    int runs = 0;
    bool bsdtarOk = true, unzipOk = true;
    for (auto _ : state) {
        const fs::path a = work / "ours", b = work / "bsdtar", c = work / "unzip";
        for (const auto& p : {a, b, c}) {
            fs::remove_all(p);
            fs::create_directories(p);
        }
        ::sync();
        auto t0 = std::chrono::steady_clock::now();
        if (!extractOurs(archivePath, a.string())) state.SkipWithError("our extraction failed");
        auto t1 = std::chrono::steady_clock::now();
        bsdtarOk = ziptest::runProgram({"bsdtar", "-xf", archivePath, "-C", b.string()}, ".") == 0 && bsdtarOk;
        auto t2 = std::chrono::steady_clock::now();
        unzipOk = ziptest::runProgram({"unzip", "-o", "-q", archivePath, "-d", c.string()}, ".") == 0 && unzipOk;
        auto t3 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        bsdtar += seconds(t2 - t1);
        unzip += seconds(t3 - t2);
        ++runs;
        state.SetIterationTime(seconds(t1 - t0));
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    std::error_code ec;
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archivePath, ec)) / (1 << 20);
    state.counters["ours_s"] = ours / runs;
    state.counters["bsdtar_s"] = bsdtarOk ? bsdtar / runs : -1;
    state.counters["unzip_s"] = unzipOk ? unzip / runs : -1;
    state.counters["ratio"] = bsdtarOk && bsdtar > 0 ? ours / bsdtar : -1;
    state.counters["unzip_ratio"] = unzipOk && unzip > 0 ? ours / unzip : -1;
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    for (const auto& p : {"ours", "bsdtar", "unzip"}) fs::remove_all(work / p, ec);
}

fs::path workFolder() {
    const fs::path work = fs::temp_directory_path() / ("vantorel-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    return work;
}

void BM_ExtractGivenArchive(benchmark::State& state, std::string path) {
    const fs::path work = workFolder();
    compare(state, work, path);
    fs::remove_all(work);
}

void BM_ExtractManyMembers(benchmark::State& state) {
    const fs::path work = workFolder();
    const std::string archivePath = (work / "many.zip").string();
    const auto members = static_cast<std::uint32_t>(envNumber("VANTOREL_BENCH_ZIP_MEMBERS", 600));
    if (!makeManyMemberArchive(work, archivePath, members)) {
        state.SkipWithError("zip could not make the archive");
        for (auto _ : state) {}
    } else {
        compare(state, work, archivePath);
        state.counters["members"] = members;
    }
    fs::remove_all(work);
}

void BM_ExtractFewLargeMembers(benchmark::State& state) {
    const fs::path work = workFolder();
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
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    } else {
        benchmark::RegisterBenchmark("BM_ExtractManyMembers", BM_ExtractManyMembers)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
        benchmark::RegisterBenchmark("BM_ExtractFewLargeMembers", BM_ExtractFewLargeMembers)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
