// A folder's size with our walker, with `gdu -n -p` (8 threads, apparent
// sizes) and with `du -sb`, in the same run, on the same tree.
//
// VANTOREL_BENCH_PATH names the folder to size; without it a tree of
// VANTOREL_BENCH_FILES files (30,000 by default; 300000 for the figure of
// the panel's goal) is generated and removed afterwards. Our sum must agree
// with `du -sb --one-file-system`, else the run fails. Counters: ours_s,
// gdu_s, du_s (seconds), ratio (ours / gdu, lower is better), peak_rss_MiB
// (ours) and gdu_rss_MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/FolderSizeWalker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double seconds = 0;
    double rssMiB = 0;
    std::string output;
};

// Runs a peer with an argument vector, its output into a pipe, and measures
// its time and its own peak memory.
Run runPeer(const std::vector<std::string>& argv) {
    Run r;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    auto t0 = std::chrono::steady_clock::now();
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.rssMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Folders of 100 files, ten folders a level, with a hard link now and then.
void makeTree(const fs::path& root, long files) {
    long made = 0;
    for (long dir = 0; made < files; ++dir) {
        fs::path d = root / ("a" + std::to_string(dir / 100)) / ("b" + std::to_string(dir / 10 % 10)) /
                     ("c" + std::to_string(dir % 10));
        fs::create_directories(d);
        for (int i = 0; i < 100 && made < files; ++i, ++made) {
            std::string name = (d / ("file " + std::to_string(i) + ".dat")).string();
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            std::string data(static_cast<size_t>(made % 5000), 'x');
            if (::write(fd, data.data(), data.size()) < 0) {}
            ::close(fd);
            if (i == 7) ::link(name.c_str(), (d / "hard link").c_str());
        }
    }
}

void BM_FolderSize(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_PATH");
    fs::path work;
    std::string path;
    if (given && *given) {
        path = given;
    } else {
        const char* env = std::getenv("VANTOREL_BENCH_FILES");
        const long files = env ? std::strtol(env, nullptr, 10) : 30000;
        work = fs::temp_directory_path() / ("vantorel-bench-size-" + std::to_string(::getpid()));
        makeTree(work, files);
        path = work.string();
    }

    const Run du = runPeer({"du", "-sb", "--one-file-system", "--", path});
    const std::int64_t duBytes = du.ok ? std::strtoll(du.output.c_str(), nullptr, 10) : -1;

    double ours = 0, gdu = 0, duTime = 0, gduRss = 0;
    int runs = 0;
    bool gduOk = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = platform::FolderSizeWalker::walk(path);
        auto t1 = std::chrono::steady_clock::now();
        if (!r.complete()) {
            state.SkipWithError("our walk was incomplete");
            break;
        }
        if (duBytes >= 0 && r.total() != duBytes) {
            state.SkipWithError(("ours " + std::to_string(r.total()) + " bytes, du " + std::to_string(duBytes)).c_str());
            break;
        }
        const Run g = runPeer({"gdu", "-n", "-p", "-a", "-x", "-s", "--no-prefix", "-m", "8", path});
        const Run d = runPeer({"du", "-sb", "--one-file-system", "--", path});
        gduOk = gduOk && g.ok;
        ours += std::chrono::duration<double>(t1 - t0).count();
        gdu += g.seconds;
        duTime += d.seconds;
        gduRss = std::max(gduRss, g.rssMiB);
        ++runs;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.counters["items"] = static_cast<double>(r.files + r.folders);
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    if (runs > 0) {
        state.counters["ours_s"] = ours / runs;
        state.counters["gdu_s"] = gduOk ? gdu / runs : -1;
        state.counters["du_s"] = duTime / runs;
        state.counters["ratio"] = gduOk && gdu > 0 ? ours / gdu : -1;
        state.counters["gdu_rss_MiB"] = gduRss;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    if (!work.empty()) fs::remove_all(work);
}

BENCHMARK(BM_FolderSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
