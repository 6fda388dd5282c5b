// The search walk against fd: a name query (fdfind -u -i NAME) and a size
// query (fdfind -u -S +SIZE) over the same tree, timed in the same run.
// Each case also checks that both found exactly the same paths.
//
// The search as the window runs it, over a tree shaped like a system volume
// holding the home folder (against fd over the volume).
//
// Then the hard cases, each on a tree of its own: as many or-ed wildcard
// tests as a query text may hold (against find given the same tests as
// -iname options), a long document value over 1 MB text files (against
// grep -rlwF), and a chain of folders 20,000 deep (against find). The
// wildcard case also times the refusal of 40,000 tests (refused_s). Their
// peak_rss_MiB is taken before the peer first runs (the deep tree's peer
// prints 400 MB of paths); run one case a process (--benchmark_filter).
//
// VANTOREL_BENCH_PATH names the tree to search; without it a tree of
// VANTOREL_BENCH_FILES files (300,000 by default) is made and removed.
// Counters: ours_s, fdfind_s, ratio (ours / fd, lower is better),
// peak_rss_MiB, found (paths), agree (1 when the two lists are equal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Comparison.h"
#include "Measure.h"
#include "PeerRun.h"
#include "Scratch.h"
#include "platform/qt/MimeContentTypes.h"
#include "platform/search/QueryParser.h"
#include "platform/search/SpotlightQuery.h"
#include "platform/system/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

const char* const kWords[] = {"report", "Notes", "photo", "invoice", "draft", "Budget", "letter", "song"};

std::string makeTree(long files) {
    const fs::path root = scratchFolder("search");
    // Folders of about a hundred files, two levels deep, some invisible.
    const long perFolder = 100;
    const long folders = std::max(1L, files / perFolder);
    const long top = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(folders))));
    for (long f = 0; f < folders; ++f) {
        std::string dir = root.string() + "/" + (f % 37 == 0 ? "." : "") + kWords[f % 8] + " " +
                          std::to_string(f % top) + "/sub " + std::to_string(f);
        fs::create_directories(dir);
        for (long i = 0; i < perFolder && f * perFolder + i < files; ++i) {
            const long n = f * perFolder + i;
            std::string name = (n % 53 == 0 ? "." : "") + std::string(kWords[(n * 7) % 8]) + "_" + std::to_string(n) +
                               (n % 3 ? ".txt" : ".JPG");
            platform::UniqueFd fd(::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            if (!fd.valid()) continue;
            // Sizes without writing the bytes: a sparse file has its length.
            if (::ftruncate(fd.get(), (n * 7919) % 40000) != 0) {}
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
            root = makeTree(static_cast<long>(envNumber("VANTOREL_BENCH_FILES", 300000)));
            static bool cleanup = (std::atexit([] { fs::remove_all(root); }), true);
            (void)cleanup;
        }
    }
    return root;
}

// A tool's output lines (NUL- or newline-separated), without a trailing
// "/"; nothing when the tool is missing. grep's "nothing found" (1) is a
// success.
std::optional<std::vector<std::string>> runTool(const std::string& program, const std::vector<std::string>& args,
                                                char separator = '\0') {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const PeerResult r = runPeer(argv, {.capture = true});
    if (!r.ok() && !(program == "grep" && r.exitStatus == 1)) return std::nullopt;
    const std::string& text = r.output;
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string p = text.substr(start, end - start);
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (!p.empty()) paths.push_back(std::move(p));
        start = end + 1;
    }
    return paths;
}

// "N only WHOSE (first of them)": the paths only the first list holds.
std::string onlyIn(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& whose) {
    std::vector<std::string> only;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
    return std::to_string(only.size()) + " only " + whose + " (" + (only.empty() ? "" : only[0]) + ")";
}

// One run of ours and one of the peer per iteration; both lists sorted and
// compared. Our peak memory is taken before the peer first runs: its paths,
// read back here, would count otherwise. With `mustAgree`, a difference
// ends the case, naming the paths that differ.
template <typename Ours, typename Peer>
void timeBoth(benchmark::State& state, const char* peerName, Ours ours, Peer peer, bool mustAgree = false) {
    Comparison runs(peerName);
    bool agree = true;
    size_t found = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::string> mine = ours();
        const auto t1 = std::chrono::steady_clock::now();
        runs.notePeak();
        std::optional<std::vector<std::string>> theirs = peer();
        const auto t2 = std::chrono::steady_clock::now();
        runs.add(seconds(t1 - t0), theirs ? seconds(t2 - t1) : -1);
        state.SetIterationTime(seconds(t1 - t0));
        found = mine.size();
        if (!theirs) continue;
        std::sort(mine.begin(), mine.end());
        std::sort(theirs->begin(), theirs->end());
        if (mine == *theirs) continue;
        agree = false;
        if (mustAgree) {
            const std::string peerOwn = std::string(peerName) + "'s";
            state.SkipWithError(
                ("results differ: " + onlyIn(mine, *theirs, "ours") + ", " + onlyIn(*theirs, mine, peerOwn)).c_str());
            break;
        }
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["agree"] = runs.peerMean() >= 0 ? (agree ? 1 : 0) : -1;
    runs.report(state);
}

std::vector<std::string> runOurs(const std::string& query, const std::string& root) {
    platform::SpotlightQuery q(query);
    q.scope.roots = {root};
    q.scope.types = &platform::MimeContentTypes::instance();
    q.Run();
    std::vector<std::string> out;
    out.reserve(size_t(q.Count()));
    for (int i = 0; i < q.Count(); ++i) out.push_back(q.Item(i).path());
    return out;
}

// Both tools on the same criteria: every item, invisible ones included
// (fd -u), never leaving the root's file system.
void compare(benchmark::State& state, const std::string& criterion, std::vector<std::string> fdArgs) {
    const std::string root = treeRoot();
    const std::string query = "(" + criterion + ") || ((" + criterion + ") && kMDItemFSInvisible=\"1\")";
    fdArgs.insert(fdArgs.begin(), {"-u", "--one-file-system", "-0"});
    fdArgs.push_back(root);
    timeBoth(
        state, "fdfind", [&] { return runOurs(query, root); }, [&] { return runTool("fdfind", fdArgs); }, true);
}

void BM_NameQuery(benchmark::State& state) { compare(state, R"(kMDItemDisplayName="*report*"c)", {"-i", "report"}); }
BENCHMARK(BM_NameQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SizeQuery(benchmark::State& state) {
    // fd's "+N" means at least N bytes.
    compare(state, R"(kMDItemFSSize>"30000")", {"-S", "+30001b", ""});
}
BENCHMARK(BM_SizeQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A tree shaped like a system volume with a home folder on it: packages'
// files in many small folders of mixed kinds (libraries, scripts,
// documentation, translations, settings), and the home folder's documents
// (makeTree's shape, a quarter of the files).
std::string makeSystemTree(long files) {
    const fs::path root = scratchFolder("system");
    const long system = files * 3 / 4;
    const char* const kKinds[] = {".so.1", ".py", ".gz", ".mo", ".conf", ".h", ".png", ""};
    const char* const kPlaces[] = {"usr/lib/x86_64-linux-gnu",
                                   "usr/lib/python3/dist-packages",
                                   "usr/share/doc",
                                   "usr/share/locale",
                                   "etc",
                                   "usr/include",
                                   "usr/share/icons",
                                   "var/lib/dpkg"};
    for (long n = 0; n < system; ++n) {
        const long pkg = n / 12;
        const fs::path dir = root / kPlaces[pkg % 8] / ("pkg" + std::to_string(pkg) + (pkg % 29 ? "" : "-report"));
        if (n % 12 == 0) fs::create_directories(dir);
        const std::string name = std::string(kWords[(n * 5) % 8]) + std::to_string(n) + kKinds[(n / 3) % 8];
        platform::UniqueFd fd(::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (fd.valid() && ::ftruncate(fd.get(), (n * 7919) % 20000) != 0) {}
    }
    const std::string home = makeTree(files - system);
    fs::create_directories(root / "home");
    fs::rename(home, root / "home" / "user");
    return root.string();
}

// The search as the window runs it: the home folder first, then the volume
// that holds it, against fd over that volume alone. Each item is found once
// and read once.
void BM_HomeAndSystemVolume(benchmark::State& state) {
    const std::string root = makeSystemTree(static_cast<long>(envNumber("VANTOREL_BENCH_FILES", 300000)));
    const std::string home = root + "/home/user";
    const std::string query = R"((kMDItemDisplayName="*report*"c) || (kMDItemDisplayName="*report*"c && )"
                              R"(kMDItemFSInvisible="1"))";
    timeBoth(
        state, "fdfind",
        [&] {
            platform::SpotlightQuery q(query);
            q.scope.roots = {home, root};
            q.scope.types = &platform::MimeContentTypes::instance();
            q.Run();
            std::vector<std::string> out;
            for (int i = 0; i < q.Count(); ++i) out.push_back(q.Item(i).path());
            return out;
        },
        [&] {
            return runTool("fdfind", {"-u", "--one-file-system", "-0", "-i", "report", root});
        },
        true);
    fs::remove_all(root);
}
BENCHMARK(BM_HomeAndSystemVolume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void writeFile(const fs::path& p, const std::string& data) {
    platform::UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) return;
    if (::write(fd.get(), data.data(), data.size()) != ssize_t(data.size())) {}
}

// Names of a's that each test walks far into before it fails.
void BM_ManyWildcardTests(benchmark::State& state) {
    const fs::path root = scratchFolder("wildcards");
    for (int f = 0; f < 2000; ++f) {
        std::string name(20 + f % 60, f % 2 ? 'a' : 'A');
        name += "b" + std::to_string(f % 500);
        writeFile(root / name, "");
    }
    auto test = [](int i) { return R"(kMDItemDisplayName="*a*a*a*a*a*a*a*b)" + std::to_string(i) + R"("c)"; };
    // find is given the same tests as -iname options (fd refuses them as
    // one regular expression: too big once compiled).
    std::string query;
    std::vector<std::string> findArgs = {root.string(), "-mindepth", "1", "("};
    for (int i = 0;; ++i) {
        const std::string next = (i ? " || " : "") + test(i);
        if (query.size() + next.size() > platform::QueryParser::kMaxTextBytes) break;
        query += next;
        if (i) findArgs.push_back("-o");
        findArgs.insert(findArgs.end(), {"-iname", "*a*a*a*a*a*a*a*b" + std::to_string(i)});
    }
    findArgs.insert(findArgs.end(), {")", "-print0"});
    std::string huge;
    for (int i = 0; i < 40000; ++i) huge += (i ? " || " : "") + test(i);

    timeBoth(
        state, "find", [&] { return runOurs(query, root.string()); }, [&] { return runTool("find", findArgs); });
    auto t0 = std::chrono::steady_clock::now();
    bool refused = false;
    try {
        platform::SpotlightQuery q(huge);
        q.scope.roots = {root.string()};
        q.Run();
    } catch (const platform::SpotlightException&) {
        refused = true;
    }
    state.counters["refused_s"] = refused ? seconds(std::chrono::steady_clock::now() - t0) : -1;
    fs::remove_all(root);
}
BENCHMARK(BM_ManyWildcardTests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Twenty 1 MB documents of short repeated words; the value is a long run
// of them that each document holds almost everywhere and one holds whole.
void BM_LongContentValue(benchmark::State& state) {
    const fs::path root = scratchFolder("content");
    std::string words;
    while (words.size() < (1u << 20)) words += "aa ";
    words.resize(1u << 20);
    const std::string value = words.substr(0, 60000 - 3) + "ab";
    for (int f = 0; f < 20; ++f) {
        std::string doc = words;
        if (f == 7) doc.replace(300000, value.size(), value);
        writeFile(root / ("doc" + std::to_string(f) + ".txt"), doc);
    }
    timeBoth(
        state, "grep", [&] { return runOurs(R"(kMDItemTextContent=")" + value + R"(")", root.string()); },
        [&] {
            return runTool("grep", {"-rlwF", "--", value, root.string()}, '\n');
        });
    fs::remove_all(root);
}
BENCHMARK(BM_LongContentValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Folders named "d", each inside the one before; every level is found.
void BM_DeepTree(benchmark::State& state) {
    const fs::path root = scratchFolder("deep");
    constexpr int kDepth = 20000;
    platform::UniqueFd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; cur && i < kDepth; ++i) {
        ::mkdirat(cur.get(), "d", 0755);
        cur = platform::UniqueFd(::openat(cur.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    cur.reset();
    // Counted, not compared: find's paths are 400 MB of text.
    timeBoth(
        state, "find",
        [&] {
            platform::SpotlightQuery q(R"(kMDItemDisplayName="d")");
            q.scope.roots = {root.string()};
            q.Run();
            return std::vector<std::string>(size_t(q.Count()));
        },
        [&]() -> std::optional<std::vector<std::string>> {
            auto paths = runTool("find", {root.string(), "-mindepth", "1", "-name", "d", "-print0"});
            if (!paths) return std::nullopt;
            return std::vector<std::string>(paths->size());
        });
    // Removed bottom up through "..", so no path grows long.
    cur.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int depth = 0;
    for (int next; cur && (next = ::openat(cur.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;
         ++depth)
        cur.reset(next);
    for (; cur && depth > 0; --depth) {
        cur = platform::UniqueFd(::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (cur) ::unlinkat(cur.get(), "d", AT_REMOVEDIR);
    }
    cur.reset();
    fs::remove_all(root);
}
BENCHMARK(BM_DeepTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
