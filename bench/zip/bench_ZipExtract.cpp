// Extracting an archive of mixed deflated files with our classes and with
// `unzip -o -q`, in the same run, on the same archive.
//
// VANTOREL_BENCH_ZIP_MB sets the archive's uncompressed size in MiB (64 by
// default; 1024 for the 1 GiB figure). Counters: our time and unzip's (s),
// their ratio (ours / unzip, lower is better) and our peak RSS in MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/zip/ArchiveTestSupport.h"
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

// File contents of three kinds: text-like, incompressible and repetitive.
std::string makeContent(std::size_t size, int kind, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed | 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (kind == 0) s[i] = "etaoin shrdlu\n0123456789,.;"[x % 27];
        else if (kind == 1) s[i] = static_cast<char>(x & 0xFF);
        else s[i] = static_cast<char>('A' + (i / 4096) % 26);
    }
    return s;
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
        const std::string data = makeContent(size, static_cast<int>(n % 3), 7919u * (n + 1));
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

bool extractUnzip(const std::string& archivePath, const std::string& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {"unzip", "-o", "-q", archivePath, "-d", out};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "unzip", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ExtractMixedArchive(benchmark::State& state) {
    const char* env = std::getenv("VANTOREL_BENCH_ZIP_MB");
    const std::uint64_t mib = env ? std::strtoull(env, nullptr, 10) : 64;
    const fs::path work = fs::temp_directory_path() / ("vantorel-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string archivePath = (work / "mixed.zip").string();
    makeArchive(archivePath, mib << 20);

    double ours = 0, theirs = 0;
    int runs = 0;
    bool unzipOk = true;
    for (auto _ : state) {
        const fs::path a = work / "ours", b = work / "unzip";
        fs::remove_all(a);
        fs::remove_all(b);
        fs::create_directories(a);
        fs::create_directories(b);
        auto t0 = std::chrono::steady_clock::now();
        if (!extractOurs(archivePath, a.string())) state.SkipWithError("our extraction failed");
        auto t1 = std::chrono::steady_clock::now();
        unzipOk = extractUnzip(archivePath, b.string()) && unzipOk;
        auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        ++runs;
        state.SetIterationTime(seconds(t1 - t0));
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["archive_MiB"] = static_cast<double>(mib);
    state.counters["ours_s"] = ours / runs;
    state.counters["unzip_s"] = unzipOk ? theirs / runs : -1;
    state.counters["ratio"] = unzipOk && theirs > 0 ? ours / theirs : -1;
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(mib << 20));
    fs::remove_all(work);
}

BENCHMARK(BM_ExtractMixedArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
