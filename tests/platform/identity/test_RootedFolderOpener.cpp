/*
 * Tests RootedFolderOpener, which opens a root folder and then opens paths below it, given as
 * lists of single names. It can create missing folders on the way. Descriptors are kept and handed
 * out again for the same or a shorter path, and forget() drops them, so the next open walks from
 * the root. The tests check refused names, symlinks below the root, a kept folder replaced by a
 * link, kept folders removed in the meantime, and paths deeper than a low descriptor limit.
 */
#include "platform/identity/RootedFolderOpener.h"
#include "platform/system/UniqueFd.h"
#include "support/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

using platform::RootedFolderOpener;

namespace {

// lstat is used so that a link to a folder does not count as a folder.
bool isFolder(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a file in the folder the descriptor stands for.
bool touchIn(int folderFd, const char* name) {
    // O_EXCL fails on an existing name. The file is made relative to the descriptor, so it lands
    // in the folder the descriptor holds even after renames.
    platform::UniqueFd fd(::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    return true;
}

}  // namespace

TEST(RootedFolderOpener, MakesAndReusesTheFoldersOnTheWay) {
    testsupport::ScratchFolder dir;
    RootedFolderOpener o;
    ASSERT_TRUE(o.openRoot(dir / "root", true));
    EXPECT_TRUE(isFolder(dir / "root"));
    const int ab = o.open({"a", "b"}, true);
    ASSERT_GE(ab, 0);
    EXPECT_TRUE(touchIn(ab, "f"));
    EXPECT_TRUE(coretest::readFile(dir / "root/a/b/f").empty());
    // A path inside the kept one is served from it; a sibling shares "a".
    EXPECT_EQ(o.open({"a", "b"}, false), ab);
    EXPECT_GE(o.open({"a"}, false), 0);
    EXPECT_GE(o.open({"a", "c"}, true), 0);
    EXPECT_TRUE(isFolder(dir / "root/a/c"));
    // An empty list returns the root's own descriptor.
    EXPECT_EQ(o.open({}, false), o.rootFd());
    // Without `create` nothing is made.
    EXPECT_LT(o.open({"missing"}, false), 0);
    // A failed open returns a negative value and leaves the reason in errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(isFolder(dir / "root/missing"));
}

TEST(RootedFolderOpener, RefusesWhatIsNoPlainName) {
    testsupport::ScratchFolder dir;
    RootedFolderOpener o;
    ASSERT_TRUE(o.openRoot(dir.path(), false));
    for (const char* bad : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(bad);
        // Each bad name is refused with EINVAL even when create is true.
        EXPECT_LT(o.open({bad}, true), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_LT(o.open({std::string("a\0b", 3)}, true), 0);
}

// The root may be reached through a symlink (Downloads points to real). Below it, a link to
// elsewhere, a link in the middle of a path, or a regular file is refused even with create.
// Nothing is made outside the root.
TEST(RootedFolderOpener, TheRootMayBeALinkButNothingBelowIt) {
    testsupport::ScratchFolder dir;
    testsupport::ScratchFolder outside;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "Downloads").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "real/link").c_str()), 0);
    ASSERT_TRUE(coretest::writeFile(dir / "real/file", "x"));

    RootedFolderOpener o;
    ASSERT_TRUE(o.openRoot(dir / "Downloads", false));
    EXPECT_GE(o.open({"new"}, true), 0);
    EXPECT_TRUE(isFolder(dir / "real/new"));
    EXPECT_LT(o.open({"link"}, true), 0);
    EXPECT_LT(o.open({"link", "deeper"}, true), 0);
    EXPECT_LT(o.open({"file"}, true), 0);
    EXPECT_FALSE(isFolder(outside / "deeper"));
}

TEST(RootedFolderOpener, AFolderSwappedForALinkNeverLeadsOutside) {
    testsupport::ScratchFolder dir;
    testsupport::ScratchFolder outside;
    RootedFolderOpener o;
    ASSERT_TRUE(o.openRoot(dir.path(), false));
    ASSERT_GE(o.open({"a"}, true), 0);
    // Another user renames the checked folder away and puts a link in its place.
    ASSERT_EQ(::rename((dir / "a").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "a").c_str()), 0);

    // The kept descriptor still names the folder that was checked.
    const int kept = o.open({"a"}, false);
    ASSERT_GE(kept, 0);
    EXPECT_TRUE(touchIn(kept, "one"));
    EXPECT_TRUE(coretest::readFile(dir / "moved/one").empty());
    // Walking again from the root meets the link and refuses it.
    o.forget();
    EXPECT_LT(o.open({"a"}, true), 0);
    // Either errno is accepted for the refused link.
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << errno;
    RootedFolderOpener fresh;
    ASSERT_TRUE(fresh.openRoot(dir.path(), false));
    // A fresh opener with nothing kept also refuses the link at "a".
    EXPECT_LT(fresh.open({"a", "b"}, true), 0);
    EXPECT_FALSE(isFolder(outside / "b"));
    EXPECT_NE(::access((outside / "one").c_str(), F_OK), 0);
}

TEST(RootedFolderOpener, AKeptFolderRemovedMeanwhileIsMadeAgain) {
    testsupport::ScratchFolder dir;
    RootedFolderOpener o;
    ASSERT_TRUE(o.openRoot(dir.path(), false));
    ASSERT_GE(o.open({"a", "b"}, true), 0);
    ASSERT_EQ(::rmdir((dir / "a/b").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "a").c_str()), 0);
    // The kept descriptors for a and a/b name deleted folders. The path must be made again from
    // the root so that a/b/c exists under it.
    const int fd = o.open({"a", "b", "c"}, true);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(isFolder(dir / "a/b/c"));
}

// With only 64 descriptors allowed, a 300-level path can be opened only if the opener does not
// hold one descriptor per level.
TEST(RootedFolderOpener, ADeepPathStaysWithinALowDescriptorLimit) {
    testsupport::ScratchFolder dir;
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // ok gathers the results in place of ASSERT, which would return early and leave the limit low.
    bool ok = true;
    {
        RootedFolderOpener o;
        ok = o.openRoot(dir.path(), false);
        std::vector<std::string> deep(300, "d");
        // Two sibling paths, deeper than the limit allows descriptors for.
        ok = ok && o.open(deep, true) >= 0;
        // The sibling shares its first 299 names with the first path.
        deep.back() = "e";
        ok = ok && o.open(deep, true) >= 0;
        deep.resize(150);
        // A 150-name prefix of the path just made must open without create.
        ok = ok && o.open(deep, false) >= 0;
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(ok);
    std::string p = dir.path();
    // 299 "/d" segments, then a final "/d" or "/e", give the 300 levels.
    for (int i = 0; i < 299; ++i) p += "/d";
    EXPECT_TRUE(isFolder(p + "/d"));
    EXPECT_TRUE(isFolder(p + "/e"));
}
