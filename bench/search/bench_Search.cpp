// The search walk against fd: a name query (fdfind -u -i NAME) and a size
// query (fdfind -u -S +SIZE) over the same tree, timed in the same run.
// Each case also checks that both found exactly the same paths.
//
// VANTOREL_BENCH_PATH names the tree to search; without it a tree of
// VANTOREL_BENCH_FILES files (300,000 by default) is made and removed.
// Counters: ours_s, fdfind_s, ratio (ours / fd, lower is better),
// peak_rss_MiB, found (paths), agree (1 when the two lists are equal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/MimeContentTypes.h"
#include "platform/search/SpotlightQuery.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kWords[] = {"report", "Notes", "photo", "invoice", "draft", "Budget", "letter", "song"};

std::string makeTree(long files) {
    const fs::path root = fs::temp_directory_path() / ("vantorel-bench-search-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // Folders of about a hundred files, two levels deep, some invisible.
    const long perFolder = 100;
    const long folders = std::max(1L, files / perFolder);
    const long top = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(folders))));
    for (long f = 0; f < folders; ++f) {
        std::string dir = root.string() + "/" + (f % 37 == 0 ? "." : "") + kWords[f % 8] + " " + std::to_string(f % top) +
                          "/sub " + std::to_string(f);
        fs::create_directories(dir);
        for (long i = 0; i < perFolder && f * perFolder + i < files; ++i) {
            const long n = f * perFolder + i;
            std::string name = (n % 53 == 0 ? "." : "") + std::string(kWords[(n * 7) % 8]) + "_" + std::to_string(n) +
                               (n % 3 ? ".txt" : ".JPG");
            int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            // Sizes without writing the bytes: a sparse file has its length.
            if (::ftruncate(fd, (n * 7919) % 40000) != 0) {}
            ::close(fd);
        }
    }
    return root.string();
}

const std::string& treeRoot() {
    static std::string root;
    if (root.empty()) {
        if (const char* p = std::getenv("VANTOREL_BENCH_PATH"); p && *p) {
            root = fs::absolute(p).lexically_normal().string();
            while (root.size() > 1 && root.back() == '/') root.pop_back();
        } else {
            const char* n = std::getenv("VANTOREL_BENCH_FILES");
            root = makeTree(n ? std::atol(n) : 300000);
            static bool cleanup = (std::atexit([] { fs::remove_all(root); }), true);
            (void)cleanup;
        }
    }
    return root;
}

// fd's paths, NUL-separated, without a trailing "/"; nothing when fd is missing.
std::optional<std::vector<std::string>> runFd(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    std::vector<std::string> all = {"fdfind"};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "fdfind", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        std::string p = text.substr(start, end - start);
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (!p.empty()) paths.push_back(std::move(p));
        start = end + 1;
    }
    return paths;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both tools on the same criteria: every item, invisible ones included
// (fd -u), never leaving the root's file system.
void compare(benchmark::State& state, const std::string& criterion, std::vector<std::string> fdArgs) {
    const std::string root = treeRoot();
    const std::string query = "(" + criterion + ") || ((" + criterion + ") && kMDItemFSInvisible=\"1\")";
    fdArgs.insert(fdArgs.begin(), {"-u", "--one-file-system", "-0"});
    fdArgs.push_back(root);

    double ours = 0, theirs = 0;
    int runs = 0;
    bool fdOk = true, agree = true;
    size_t found = 0;
    for (auto _ : state) {
        platform::SpotlightQuery q(query);
        q.scope.roots = {root};
        q.scope.types = &platform::MimeContentTypes::instance();
        auto t0 = std::chrono::steady_clock::now();
        q.Run();
        auto t1 = std::chrono::steady_clock::now();
        auto fdPaths = runFd(fdArgs);
        auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        ++runs;
        state.SetIterationTime(seconds(t1 - t0));
        std::vector<std::string> mine;
        for (int i = 0; i < q.Count(); ++i) mine.push_back(q.Item(i).path());
        found = mine.size();
        if (!fdPaths) {
            fdOk = false;
            continue;
        }
        std::sort(mine.begin(), mine.end());
        std::sort(fdPaths->begin(), fdPaths->end());
        if (mine != *fdPaths) {
            agree = false;
            std::vector<std::string> onlyOurs, onlyFd;
            std::set_difference(mine.begin(), mine.end(), fdPaths->begin(), fdPaths->end(), std::back_inserter(onlyOurs));
            std::set_difference(fdPaths->begin(), fdPaths->end(), mine.begin(), mine.end(), std::back_inserter(onlyFd));
            state.SkipWithError(("results differ: " + std::to_string(onlyOurs.size()) + " only ours (" +
                                 (onlyOurs.empty() ? "" : onlyOurs[0]) + "), " + std::to_string(onlyFd.size()) +
                                 " only fd's (" + (onlyFd.empty() ? "" : onlyFd[0]) + ")")
                                    .c_str());
            break;
        }
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["found"] = static_cast<double>(found);
    state.counters["agree"] = fdOk ? (agree ? 1 : 0) : -1;
    state.counters["ours_s"] = runs ? ours / runs : -1;
    state.counters["fdfind_s"] = fdOk && runs ? theirs / runs : -1;
    state.counters["ratio"] = fdOk && theirs > 0 ? ours / theirs : -1;
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_NameQuery(benchmark::State& state) {
    compare(state, R"(kMDItemDisplayName="*report*"c)", {"-i", "report"});
}
BENCHMARK(BM_NameQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SizeQuery(benchmark::State& state) {
    // fd's "+N" means at least N bytes.
    compare(state, R"(kMDItemFSSize>"30000")", {"-S", "+30001b", ""});
}
BENCHMARK(BM_SizeQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
