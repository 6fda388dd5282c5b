// What a deep search holds: every allocation of this program is counted, so
// the most memory held at once during a walk can be compared between two
// depths. Kept in a program of its own for its replaced operator new.
#include "platform/search/SearchWalk.h"

#include "DeepChain.h"
#include "platform/search/QueryParser.h"
#include "support/CoreTestSupport.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long now =
        g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) + static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

// The most bytes held at once while a walk finds every level of a chain
// `depth` deep, beyond what was held before it began.
long long peakFor(int depth) {
    testsupport::ScratchFolder dir;
    if (!searchtest::makeChain(dir.path(), depth)) return -1;
    const auto query = platform::QueryParser::parse(R"~(kMDItemDisplayName="d")~");
    platform::SearchWalkOptions o;
    o.roots = {dir.path()};
    o.threads = 1;
    const long long before = g_live.load();
    g_peak.store(before);
    size_t found = 0;
    {
        const platform::SearchResults r = platform::SearchWalk::run(query, o);
        found = r.size();
    }
    const long long peak = g_peak.load() - before;
    searchtest::removeChain(dir.path());
    return found == size_t(depth) ? peak : -1;
}

TEST(SearchWalkMemory, GrowsWithTheNumberOfHitsNotWithTheirPaths) {
    // Every level is a hit. Held paths would cost the sum of the levels'
    // path lengths, four times as much for twice the depth; names and links
    // cost twice as much.
    const long long shallow = peakFor(1000);
    const long long deep = peakFor(2000);
    ASSERT_GT(shallow, 0);
    ASSERT_GT(deep, 0);
    EXPECT_LT(double(deep) / double(shallow), 2.8) << shallow << " bytes at 1000 levels, " << deep << " at 2000";
}

}  // namespace
