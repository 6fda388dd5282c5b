#include "platform/search/SearchWalk.h"

#include "DeepChain.h"
#include "platform/search/ContentTypes.h"
#include "platform/search/QueryParser.h"
#include "platform/search/SpotlightQuery.h"
#include "support/CoreTestSupport.h"
#include "support/DeepTree.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

using platform::ItemIdentity;
using platform::QueryParser;
using platform::SearchProgress;
using platform::SearchResults;
using platform::SearchWalk;
using platform::SearchWalkOptions;

// Judges every file plain text, and pulls the stop flag while it judges
// the `stopAt`-th one: the walk is then in the middle of one folder.
class StoppingTypes final : public platform::ContentTypes {
public:
    StoppingTypes(platform::WorkControl& stop, int stopAt) : stop_(stop), stopAt_(stopAt) {}
    std::string mimeType(std::string_view, std::string_view) const override {
        if (++calls == stopAt_) stop_.requestStop();
        return "text/plain";
    }
    bool isText(std::string_view) const override { return true; }
    mutable std::atomic<int> calls{0};

private:
    platform::WorkControl& stop_;
    int stopAt_;
};

TEST(SearchWalkStop, IsHonouredBetweenEntriesOfOneHugeFolder) {
    testsupport::ScratchFolder dir;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(coretest::writeFile(dir / ("f" + std::to_string(i)), "x"));
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        platform::WorkControl stop;
        StoppingTypes types(stop, 100);
        SearchProgress progress;
        SearchWalkOptions o;
        o.roots = {dir.path()};
        o.threads = threads;
        o.types = &types;
        o.stop = &stop;
        o.progress = &progress;
        const SearchResults found =
            SearchWalk::run(QueryParser::parse(R"~(kMDItemContentType="public.plain-text")~"), o);
        EXPECT_EQ(types.calls.load(), 100) << "the entry being tested is finished, no other is begun";
        EXPECT_TRUE(found.stopped());
        EXPECT_EQ(found.size(), 100u) << "what was found before the stop is kept";
        EXPECT_EQ(progress.examined.load(), 100u);
        EXPECT_EQ(progress.found.load(), 100u);
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_TRUE(platform::folderItemDetail::nameLess(found.name(i - 1), found.name(i)))
                << "a stopped walk's finds are in the same order as a whole one's";
    }
}

TEST(SearchWalkStop, AStopBeforeTheWalkFindsNothing) {
    testsupport::ScratchFolder dir;
    ASSERT_TRUE(coretest::writeFile(dir / "Notes.txt", "x"));
    platform::WorkControl stop;
    stop.requestStop();
    SearchWalkOptions o;
    o.roots = {dir.path()};
    o.stop = &stop;
    const SearchResults found = SearchWalk::run(QueryParser::parse(R"~(kMDItemDisplayName="*")~"), o);
    EXPECT_EQ(found.size(), 0u);
    EXPECT_TRUE(found.stopped());
}

TEST(SearchWalkProgress, CountsEveryTestedEntryAndEveryFind) {
    testsupport::ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(coretest::writeFile(dir / ("sub/f" + std::to_string(i) + ".txt"), "x"));
    ASSERT_TRUE(coretest::writeFile(dir / "sub/.invisible.txt", "x"));
    ASSERT_TRUE(coretest::writeFile(dir / "a.bin", "x"));
    SearchProgress progress;
    SearchWalkOptions o;
    o.roots = {dir.path()};
    o.threads = 3;
    o.progress = &progress;
    const SearchResults found = SearchWalk::run(QueryParser::parse(R"~(kMDItemDisplayName="*.txt")~"), o);
    EXPECT_FALSE(found.stopped());
    EXPECT_EQ(found.size(), 150u);
    EXPECT_EQ(progress.found.load(), 150u);
    EXPECT_EQ(progress.examined.load(), 152u) << "sub, a.bin and the 150 visible files; not the invisible one";
}

// Deeper than any path may be; not much deeper, as removing a level costs
// the kernel time in proportion to its depth.
constexpr int kDepth = PATH_MAX / 2 + 10;

class SearchWalkDeep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::ScratchFolder;
        made = searchtest::makeChain(dir->path(), kDepth);
    }
    static void TearDownTestSuite() {
        searchtest::removeChain(dir->path());
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(made); }
    static inline testsupport::ScratchFolder* dir = nullptr;
    static inline bool made = false;
};

TEST_F(SearchWalkDeep, ATreeDeeperThanAnyPathIsFoundLevelByLevel) {
    SearchWalkOptions o;
    o.roots = {dir->path()};
    const auto query = QueryParser::parse(R"~(kMDItemDisplayName="d")~");
    const SearchResults found = SearchWalk::run(query, o);

    ASSERT_EQ(found.size(), size_t(kDepth));
    // Each find is its name under its folder, the folders linked up to the
    // root: level k's folder is k links from it.
    for (size_t i : {size_t(0), size_t(1), size_t(kDepth / 2), size_t(kDepth - 1)}) {
        EXPECT_EQ(found.name(i), "d");
        size_t links = 0;
        for (auto f = found.folderOf(i); found.parentOf(f) != SearchResults::kNoFolder; f = found.parentOf(f)) ++links;
        EXPECT_EQ(links, i) << "the hit at level " << i + 1;
        EXPECT_EQ(found.path(i).size(), dir->path().size() + 2 * (i + 1)) << "a path is whole when asked for";
    }
    EXPECT_EQ(found.folderCount(), size_t(kDepth) + 1);
}

TEST_F(SearchWalkDeep, HitsPastTheLongestPathGiveNoItem) {
    platform::SpotlightQuery q(R"~(kMDItemDisplayName="d")~");
    q.scope.roots = {dir->path()};
    q.Run();
    ASSERT_EQ(q.Count(), kDepth);
    int withItem = 0;
    for (int i = 0; i < q.Count(); ++i) {
        const auto item = q.Item(i);
        EXPECT_EQ(item.name(), "d");
        EXPECT_TRUE(item.isDirectory());
        const auto file = item.File();
        if (item.path().size() < PATH_MAX) {
            EXPECT_EQ(file.path(), item.path());
            ++withItem;
        } else {
            EXPECT_TRUE(file.isNull()) << "level " << i + 1;
        }
    }
    EXPECT_EQ(withItem, int(PATH_MAX - 1 - dir->path().size()) / 2);
}

TEST(SearchWalkRoots, GivenOrderAndTreeOrderWithin) {
    testsupport::ScratchFolder dir;
    for (const char* d : {"b", "b/in", "a", "a b"}) ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
    for (const char* f : {"b/x", "b/in/x", "a/x", "a b/x", "x"}) ASSERT_TRUE(coretest::writeFile(dir / f, "x"));
    SearchProgress progress;
    SearchWalkOptions o;
    o.roots = {dir / "b", dir.path(), dir / "b/in"};
    o.progress = &progress;
    const SearchResults found = SearchWalk::run(QueryParser::parse(R"~(kMDItemDisplayName="*")~"), o);
    std::vector<std::string> paths;
    for (size_t i = 0; i < found.size(); ++i) paths.push_back(found.path(i).substr(dir.path().size()));
    // "b" is inside the second root and holds the third: each item is
    // reported once, by the innermost root that holds it.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/b/in", "/b/x", "/a", "/a/x", "/a b", "/a b/x", "/b", "/x", "/b/in/x"}));
    // ...and read once: a root inside another is not walked twice (the
    // home folder inside the system volume).
    EXPECT_EQ(progress.examined.load(), 9u);
}

// The window searches the home folder, then the volume that holds it: a
// search stopped early has looked at the home folder's items first, all of
// them before any of the volume's.
TEST(SearchWalkRoots, TheFirstRootIsWalkedFirst) {
    testsupport::ScratchFolder dir;
    const std::string volume = dir / "volume";
    const std::string home = volume + "/home/me";
    for (const std::string& d : {volume, volume + "/home", home, home + "/docs", home + "/music", volume + "/usr",
                                 volume + "/usr/lib", volume + "/var"})
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0) << d;
    int homeFiles = 0;
    for (const char* d : {"", "/docs", "/music"})
        for (int i = 0; i < 4; ++i, ++homeFiles)
            ASSERT_TRUE(coretest::writeFile(home + d + "/h" + std::to_string(i), "x"));
    for (const char* d : {"", "/home", "/usr", "/usr/lib", "/var"})
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(coretest::writeFile(volume + d + "/v" + std::to_string(i), "x"));

    // One thread walks in a set order; the stop comes as the last of the
    // home folder's files is judged.
    platform::WorkControl stop;
    StoppingTypes types(stop, homeFiles);
    SearchWalkOptions o;
    o.roots = {home, volume};
    o.threads = 1;
    o.types = &types;
    o.stop = &stop;
    const SearchResults found = SearchWalk::run(QueryParser::parse(R"~(kMDItemContentType="public.plain-text")~"), o);
    EXPECT_TRUE(found.stopped());
    std::vector<std::string> outsideHome;
    for (size_t i = 0; i < found.size(); ++i)
        if (found.path(i).rfind(home + "/", 0) != 0) outsideHome.push_back(found.path(i).substr(dir.path().size()));
    EXPECT_EQ(outsideHome, std::vector<std::string>()) << "the volume was walked before the home folder";
    EXPECT_EQ(found.size(), size_t(homeFiles)) << "every file of the home folder is found before the stop";
}

TEST(SearchWalkRoots, ARootReachedThroughALinkIsStillReadOnce) {
    testsupport::ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "home/docs").c_str(), 0755), 0);
    for (const char* f : {"home/docs/x", "home/y", "z"}) ASSERT_TRUE(coretest::writeFile(dir / f, "x"));
    ASSERT_EQ(::symlink("home", (dir / "me").c_str()), 0);
    SearchProgress progress;
    SearchWalkOptions o;
    o.roots = {dir / "me", dir.path(), dir / "home"};  // the last is the first once more
    o.progress = &progress;
    const SearchResults found = SearchWalk::run(QueryParser::parse(R"~(kMDItemDisplayName="*")~"), o);
    std::vector<std::string> paths;
    for (size_t i = 0; i < found.size(); ++i) {
        paths.push_back(found.path(i).substr(dir.path().size()));
        // Each hit is the item the walk read there, named without the link:
        // found again by that path without following a link, it is the same.
        EXPECT_TRUE(found.identity(i).sameItem(ItemIdentity::ofPath(found.path(i).c_str()))) << found.path(i);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/docs", "/home/docs/x", "/home/y", "/home", "/me", "/z"}));
    EXPECT_EQ(progress.examined.load(), 6u);
}

TEST(SearchWalkDescriptors, AProcessLimitBelowTheWalksOwnBoundMissesNothing) {
    // Every level holds folders still waiting when the walk goes deeper, so
    // each level's folder stays open for them: more folders than the
    // process may open, unless the walk bounds itself by the process's limit.
    testsupport::ScratchFolder dir;
    constexpr int kDepth = 120;
    std::string level = dir.path();
    for (int i = 0; i < kDepth; ++i) {
        for (const char* leaf : {"/a", "/m", "/z"}) {
            ASSERT_EQ(::mkdir((level + leaf).c_str(), 0755), 0);
            ASSERT_TRUE(coretest::writeFile(level + leaf + "/hit", "x"));
        }
        level += "/d";
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
    }
    const auto query = QueryParser::parse(R"~(kMDItemDisplayName="hit")~");
    for (unsigned threads : {1u, 4u}) {
        coretest::DescriptorLimit limit(48);
        ASSERT_TRUE(limit.ok());
        SearchWalkOptions o;
        o.roots = {dir.path()};
        o.threads = threads;
        const SearchResults found = SearchWalk::run(query, o);
        EXPECT_EQ(found.size(), 3u * kDepth) << threads << " threads";
    }
}

}  // namespace
