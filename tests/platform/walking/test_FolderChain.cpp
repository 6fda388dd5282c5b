/*
 * Exercises FolderChain, which walks down from a base folder descriptor by name with enter and
 * back up with leave. With 2 as the constructor's second argument, entering a third folder closes
 * the first, and leave must find it again. The tests check by inode that the folders come back as
 * the very ones entered. A failed enter leaves the depth unchanged. A folder moved meanwhile is
 * followed where it went, while a parent that is no longer the one walked from gives Reason
 * NotShown.
 */
#include "platform/walking/FolderChain.h"

#include "support/ScratchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using platform::FolderChain;
using platform::UniqueFd;

class Chain : public ScratchTree {
protected:
    Chain() : ScratchTree("chain") {}
    void SetUp() override {
        ScratchTree::SetUp();
        // The base is held as a directory descriptor; each walk starts from it.
        base.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(base);
    }
    // Gives 0 when fstat fails, so a bad descriptor cannot match a real folder.
    ino_t inodeOf(int fd) const {
        struct stat st;
        return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
    }
    ino_t inodeOf(const std::string& rel) const {
        struct stat st;
        return ::lstat(p(rel).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    UniqueFd base;
};

TEST_F(Chain, ComesBackUpThroughClosedFoldersToTheSameOnes) {
    ASSERT_EQ(::mkdir(p("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("a/b/c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("a/b/c/d").c_str(), 0755), 0);
    FolderChain chain(base.get(), 2);
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_EQ(chain.enter(name), 0) << name;
    EXPECT_EQ(chain.enter("missing"), ENOENT);
    EXPECT_EQ(chain.depth(), 4u) << "a failed step leaves the chain where it was";
    for (const char* rel : {"a/b/c", "a/b", "a"}) {
        chain.leave();
        ASSERT_GE(chain.fd(), 0) << rel;
        EXPECT_EQ(inodeOf(chain.fd()), inodeOf(rel)) << rel;
    }
    chain.leave();
    // Leaving the last folder entered returns the base descriptor itself.
    EXPECT_EQ(chain.fd(), base.get());
}

TEST_F(Chain, AFolderMovedAwayMeanwhileIsNeverTakenForItself) {
    ASSERT_EQ(::mkdir(p("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("a/b/c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("elsewhere").c_str(), 0755), 0);
    FolderChain chain(base.get(), 2);
    ASSERT_EQ(chain.enter("a"), 0);
    ASSERT_EQ(chain.enter("b"), 0);
    ASSERT_EQ(chain.enter("c"), 0);  // "a" is closed now
    // b is moved while its parent a is closed, so reopening a would lead to a folder that no
    // longer holds b.
    ASSERT_EQ(::rename(p("a/b").c_str(), p("elsewhere/b").c_str()), 0);
    chain.leave();
    EXPECT_EQ(inodeOf(chain.fd()), inodeOf("elsewhere/b")) << "the folder itself, wherever it went";
    chain.leave();
    platform::SystemError why;
    EXPECT_EQ(chain.fd(&why), -1) << "above it now is another folder than the one walked from";
    EXPECT_TRUE(why.is(platform::SystemError::Reason::NotShown)) << why.text();

    // A folder examined, then swapped before it is entered.
    struct stat st;
    ASSERT_EQ(::stat(p("elsewhere").c_str(), &st), 0);
    FolderChain fresh(base.get());
    // The device and inode given are elsewhere's, not a's, so entering a is refused as NotShown.
    EXPECT_TRUE(fresh.enter("a", st.st_dev, st.st_ino).is(platform::SystemError::Reason::NotShown));
}

}  // namespace
