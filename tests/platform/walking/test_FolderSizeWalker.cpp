#include "platform/walking/FolderSizeWalker.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/programs/CommandRunner.h"
#include "support/CoreTestSupport.h"
#include "support/DeepTree.h"
#include "support/PermissionsBind.h"

using platform::FolderSizeWalker;
using Outcome = FolderSizeWalker::Outcome;
using coretest::writeFile;
using testsupport::ScratchFolder;

namespace {

// What `du -sb --one-file-system` says of the tree; -1 when it cannot say.
std::int64_t duBytes(const std::string& path) {
    auto r = platform::CommandRunner::run({"du", "-sb", "--one-file-system", "--", path});
    if (!r.succeeded()) return -1;
    return std::strtoll(r.output.c_str(), nullptr, 10);
}

FolderSizeWalker::Options opts(int threads, int maxOpen = 128) {
    FolderSizeWalker::Options o;
    o.threads = threads;
    o.maxOpenDescriptors = maxOpen;
    return o;
}

// A tree with the things a size walk gets wrong: hard links, links to big
// files and folders outside, empty folders, a file whose name is not UTF-8.
struct MixedTree {
    ScratchFolder tmp, outside;
    std::int64_t fileBytes = 0;
    MixedTree() {
        writeFile(tmp / "a", std::string(10, 'a'));
        ::mkdir((tmp / "sub").c_str(), 0755);
        ::mkdir((tmp / "sub/deeper").c_str(), 0755);
        ::mkdir((tmp / "sub/empty").c_str(), 0755);
        writeFile(tmp / "sub/deeper/b", std::string(3000, 'b'));
        ::link((tmp / "sub/deeper/b").c_str(), (tmp / "sub/hard-b").c_str());
        ::link((tmp / "sub/deeper/b").c_str(), (tmp / "hard-b2").c_str());
        writeFile(tmp / "caf\xe9", "xyz");
        writeFile(outside / "big", std::string(100000, 'x'));
        const std::string target = outside / "big";
        ::symlink(target.c_str(), (tmp / "to-big").c_str());
        ::symlink(outside.path().c_str(), (tmp / "sub/to-outside").c_str());
        for (int i = 0; i < 40; ++i) {
            std::string d = tmp / ("w" + std::to_string(i));
            ::mkdir(d.c_str(), 0755);
            writeFile(d + "/x", std::string(static_cast<size_t>(i), 'x'));
            fileBytes += i;
        }
        fileBytes += 10 + 3000 + 3 + static_cast<std::int64_t>(target.size() + outside.path().size());
    }
};

TEST(FolderSizeWalker, CountsLikeDuWhateverTheThreads) {
    MixedTree t;
    const std::int64_t du = duBytes(t.tmp.path());
    for (int threads : {1, 3, 8}) {
        auto r = FolderSizeWalker::walk(t.tmp.path(), opts(threads));
        EXPECT_EQ(r.outcome, Outcome::Complete) << threads;
        EXPECT_EQ(r.fileBytes, t.fileBytes) << threads;
        EXPECT_EQ(r.folders, 44u) << threads;
        if (du >= 0) {
            EXPECT_EQ(r.total(), du) << threads;
        }
    }
}

TEST(FolderSizeWalker, FileLinkAndMissingItems) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "f", std::string(77, 'f')));
    ASSERT_EQ(::symlink((tmp / "f").c_str(), (tmp / "l").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp / "dirlink").c_str()), 0);

    auto file = FolderSizeWalker::walk(tmp / "f");
    EXPECT_EQ(file.outcome, Outcome::Complete);
    EXPECT_EQ(file.fileBytes, 77);
    // A link to a folder is the link, never the folder.
    auto link = FolderSizeWalker::walk(tmp / "dirlink");
    EXPECT_EQ(link.outcome, Outcome::Complete);
    EXPECT_EQ(link.fileBytes, static_cast<std::int64_t>(tmp.path().size()));

    EXPECT_EQ(FolderSizeWalker::walk(tmp / "missing").outcome, Outcome::Unreadable);
    EXPECT_EQ(FolderSizeWalker::walk("relative").outcome, Outcome::Unreadable);
    EXPECT_EQ(FolderSizeWalker::walk("").outcome, Outcome::Unreadable);
}

// Deeper than any path can name and branching at every level, under a
// tight budget: folders are closed on the way down and reopened by name.
TEST(FolderSizeWalker, DeepBranchingTreeWithinItsDescriptorBudget) {
    ScratchFolder tmp;
    const int depth = 1100;
    ASSERT_TRUE(coretest::makeDeepTree(tmp.path(), depth, "level", "ab", /*withLeaf=*/true));
    const struct { int threads, maxOpen; } cases[] = {{1, 8}, {4, 16}, {8, 128}};
    for (const auto& c : cases) {
        [&] {
            SCOPED_TRACE(testing::Message() << c.threads << "/" << c.maxOpen);
            coretest::DescriptorLimit limit(c.maxOpen);
            ASSERT_TRUE(limit.ok());
            auto r = FolderSizeWalker::walk(tmp.path(), opts(c.threads, c.maxOpen));
            EXPECT_EQ(r.outcome, Outcome::Complete) << c.threads << "/" << c.maxOpen << " " << r.firstError.text();
            EXPECT_EQ(r.fileBytes, 4 * depth) << c.threads << "/" << c.maxOpen;
            EXPECT_EQ(r.folders, static_cast<std::uint64_t>(2 * depth + 1));
        }();
    }
    coretest::removeDeepContents(tmp.path());
}

// When descriptors run out all the same, the walk says it is incomplete
// rather than answering the part it saw.
TEST(FolderSizeWalker, TooFewDescriptorsIsNotASmallerNumber) {
    ScratchFolder tmp;
    ASSERT_TRUE(coretest::makeDeepTree(tmp.path(), 5, "d", "xyz", /*withLeaf=*/true));
    // The start folder and one folder being read; none left for a sub-folder.
    coretest::DescriptorLimit limit(2);
    ASSERT_TRUE(limit.ok());
    auto r = FolderSizeWalker::walk(tmp.path(), opts(1));
    EXPECT_NE(r.outcome, Outcome::Complete);
    EXPECT_EQ(r.firstError, EMFILE);
}

TEST(FolderSizeWalker, UnreadableSubFolderMakesTheWalkIncomplete) {
    ScratchFolder tmp;
    // The walk's helpers start after this, so they lack the rights too.
    PermissionsBind bind;
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to read past permissions";
    ASSERT_EQ(::mkdir((tmp / "closed").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "closed/f", "12345"));
    ASSERT_EQ(::chmod((tmp / "closed").c_str(), 0), 0);
    auto r = FolderSizeWalker::walk(tmp.path(), opts(2));
    EXPECT_EQ(r.outcome, Outcome::Incomplete);
    EXPECT_EQ(r.firstError, EACCES);
    EXPECT_EQ(FolderSizeWalker::walk(tmp / "closed").outcome, Outcome::Unreadable);
}

TEST(FolderSizeWalker, StopsWhenCancelled) {
    MixedTree t;
    platform::WorkControl stop;
    stop.requestStop();
    auto r = FolderSizeWalker::walk(t.tmp.path(), opts(4), &stop);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_LT(r.fileBytes, t.fileBytes);
}

TEST(FolderSizeWalker, StaysOnItsFileSystem) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "mine", std::string(5, 'm')));
    ASSERT_EQ(::mkdir((tmp / "mnt").c_str(), 0755), 0);
    if (::mount("vantorel-test", (tmp / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    writeFile(tmp / "mnt/theirs", std::string(500, 't'));
    auto r = FolderSizeWalker::walk(tmp.path(), opts(2));
    ::umount2((tmp / "mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(r.outcome, Outcome::Complete);
    EXPECT_EQ(r.fileBytes, 5);
    EXPECT_EQ(r.folders, 1u);
}

}  // namespace
