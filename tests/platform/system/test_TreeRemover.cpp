/*
 * Deletes items with TreeRemover::remove, whose result says whether the item is gone and lists in
 * notDeleted each path left behind with its errno. Each test builds its tree in a fresh temporary
 * folder. The tests check that folders go with all their contents and that links are removed,
 * never followed. A file's ._ companion goes with it. The root, an empty path and a mounted volume
 * are refused. A mount inside a folder is left while the rest goes, and a missing item counts as
 * gone.
 */
#include "platform/system/TreeRemover.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using platform::TreeRemover;

class Remover : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantorel-remove-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // MNT_DETACH unmounts even while busy, so that the rm that follows deletes only the
        // scratch tree and never a mount's contents.
        for (const auto& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
        // Write permission comes back first because one test makes a folder read-only, and rm
        // could not empty it otherwise.
        std::system(("chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }
    std::string p(const std::string& rel) const { return dir + "/" + rel; }
    void file(const std::string& rel) { std::ofstream(p(rel)) << "x"; }
    void folder(const std::string& rel) { ASSERT_EQ(::mkdir(p(rel).c_str(), 0755), 0); }
    bool exists(const std::string& rel) const {
        struct stat st;
        return ::lstat(p(rel).c_str(), &st) == 0;
    }
    // A tmpfs mounted at `rel`, when this process may mount.
    bool mountAt(const std::string& rel) {
        // Mounting needs privilege; without it this returns false and the caller skips its test.
        if (::mount("vantorel-test", p(rel).c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        mounts.push_back(p(rel));
        return true;
    }
    std::string dir;
    std::vector<std::string> mounts;
};

TEST_F(Remover, AFolderGoesWithEverythingInItDeepestFirst) {
    folder("top");
    folder("top/a");
    folder("top/a/b");
    file("top/a/b/c");
    file("top/.hidden-one");
    folder("top/empty");
    const auto r = TreeRemover::remove(p("top"));
    EXPECT_TRUE(r.gone);
    EXPECT_TRUE(r.notDeleted.empty());
    EXPECT_FALSE(exists("top"));
}

TEST_F(Remover, LinksAreRemovedNeverFollowed) {
    folder("outside");
    file("outside/keep");
    folder("top");
    // One link sits inside the tree and one is the item removed itself. Both lead to outside, and
    // outside/keep must survive both removals.
    ASSERT_EQ(::symlink(p("outside").c_str(), p("top/link").c_str()), 0);
    ASSERT_EQ(::symlink(p("outside").c_str(), p("alias").c_str()), 0);
    EXPECT_TRUE(TreeRemover::remove(p("top")).gone);
    EXPECT_TRUE(TreeRemover::remove(p("alias")).gone);
    EXPECT_FALSE(exists("alias"));
    EXPECT_TRUE(exists("outside/keep"));
}

TEST_F(Remover, AFileTakesItsCompanionAlong) {
    file("doc");
    file("._doc");
    file("other");
    EXPECT_TRUE(TreeRemover::remove(p("doc")).gone);
    EXPECT_FALSE(exists("._doc"));
    EXPECT_TRUE(exists("other"));
}

TEST_F(Remover, TheRootOfEverythingAndVolumesAreRefused) {
    // The root and the empty path are each refused with exactly one entry in notDeleted.
    for (const char* path : {"/", ""}) {
        const auto r = TreeRemover::remove(path);
        EXPECT_FALSE(r.gone);
        ASSERT_EQ(r.notDeleted.size(), 1u);
    }
    EXPECT_EQ(TreeRemover::remove("/").notDeleted[0].error, EBUSY);
    folder("vol");
    // The volume test needs a real mount point, so it is skipped where mounting is not allowed.
    if (!mountAt("vol")) GTEST_SKIP() << "no right to mount here";
    std::ofstream(p("vol/inside")) << "x";
    const auto r = TreeRemover::remove(p("vol"));
    EXPECT_FALSE(r.gone);
    EXPECT_TRUE(exists("vol/inside")) << "a volume's content is never touched";
}

TEST_F(Remover, AMountInsideIsLeftAndReportedWhileTheRestGoes) {
    folder("top");
    folder("top/mnt");
    file("top/plain");
    if (!mountAt("top/mnt")) GTEST_SKIP() << "no right to mount here";
    std::ofstream(p("top/mnt/inside")) << "x";
    const auto r = TreeRemover::remove(p("top"));
    EXPECT_FALSE(r.gone);
    // The mount point is the only entry: top cannot go because mnt stays, yet top is not listed.
    ASSERT_EQ(r.notDeleted.size(), 1u) << "the folders above it are not reported again";
    EXPECT_EQ(r.notDeleted[0].path, p("top/mnt"));
    EXPECT_EQ(r.notDeleted[0].error, EBUSY);
    EXPECT_TRUE(exists("top/mnt/inside"));
    EXPECT_FALSE(exists("top/plain"));
}

TEST_F(Remover, AChildThatCannotGoIsReportedAndTheOthersGo) {
    // Root ignores permission bits, so the locked folder would not stop the removal.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    folder("top");
    folder("top/locked");
    file("top/locked/stuck");
    file("top/free");
    ::chmod(p("top/locked").c_str(), 0555);
    const auto r = TreeRemover::remove(p("top"));
    EXPECT_FALSE(r.gone);
    ASSERT_EQ(r.notDeleted.size(), 1u);
    EXPECT_EQ(r.notDeleted[0].path, p("top/locked/stuck"));
    EXPECT_FALSE(exists("top/free"));
}

// An item that does not exist counts as gone, with nothing reported.
TEST_F(Remover, AMissingItemIsAlreadyGone) {
    const auto r = TreeRemover::remove(p("never"));
    EXPECT_TRUE(r.gone);
    EXPECT_TRUE(r.notDeleted.empty());
}

} // namespace
