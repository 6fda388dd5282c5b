/*
 * Tests TreeRemover::remove by building trees through the ScratchTree fixture, removing a path or
 * a resolved ShownItem, and checking the report's gone, stopped, deleted and notDeleted fields
 * against what is left on disk. Some tests change process-wide state to reach rare cases: a mount
 * probe set on FileSystemPlace, a lowered descriptor limit, refused system calls, or a permissions
 * bind. The probe and the limit are reset right after the remove call, before any expectation can
 * end the test early. Tests that need a mount, a bind or an immutable flag skip when the machine
 * refuses them.
 */
#include "platform/system/UniqueFd.h"
#include "platform/writing/TreeRemover.h"

#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/ShownItem.h"
#include "support/FileSystemRefusals.h"
#include "support/PermissionsBind.h"
#include "support/ScratchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using platform::TreeRemover;

// Keeps the paths it made immutable so TearDown can clear the flag before ScratchTree's teardown
// deletes the tree, which the flag would otherwise block.
class Remover : public ScratchTree {
protected:
    Remover() : ScratchTree("remove") {}
    void TearDown() override {
        for (const auto& rel : immutable) setImmutable(rel, false);
        ScratchTree::TearDown();
    }
    // Sets or clears the immutable flag, which binds the superuser too.
    bool setImmutable(const std::string& rel, bool on) {
        // The flags ioctls need only a descriptor, so a read-only open is enough.
        const platform::UniqueFd fd(::open(p(rel).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) return false;
        int flags = 0;
        bool ok = ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0;
        // The flags are read, changed and written back, so only the immutable bit changes and
        // every other inode flag stays as it was.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
        // Only a successful set is listed; a path cleared later stays in the list, and TearDown
        // clears it once more.
        if (ok && on) immutable.push_back(rel);
        return ok;
    }
    std::vector<std::string> immutable;
};

// Nested folders, a hidden file and an empty folder all go, and nothing is reported.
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

TEST_F(Remover, EachItemDeletedIsCountedAndAStopKeepsWhatIsLeft) {
    folder("top");
    folder("top/a");
    file("top/a/1");
    file("top/a/2");
    file("top/3");
    platform::WorkControl counted;
    const auto all = TreeRemover::remove(p("top"), &counted);
    EXPECT_TRUE(all.gone);
    EXPECT_FALSE(all.stopped);
    // Five items go here: top, top/a, top/a/1, top/a/2 and top/3. The WorkControl's done() counter
    // must reach the same 5.
    EXPECT_EQ(all.deleted, 5u);
    EXPECT_EQ(counted.done(), 5u);

    // Asked to stop before the walk begins: the folder and all in it stay.
    folder("top");
    folder("top/a");
    file("top/a/1");
    platform::WorkControl stopped;
    stopped.requestStop();
    const auto none = TreeRemover::remove(p("top"), &stopped);
    EXPECT_FALSE(none.gone);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.deleted, 0u);
    EXPECT_TRUE(none.notDeleted.empty()) << "a stop is no failure";
    // The file helper writes "x", so reading it back shows the file was untouched.
    EXPECT_EQ(read("top/a/1"), "x");
}

// One link lies inside the removed folder and one is the path given itself; outside/keep surviving
// shows neither was followed.
TEST_F(Remover, LinksAreRemovedNeverFollowed) {
    folder("outside");
    file("outside/keep");
    folder("top");
    ASSERT_EQ(::symlink(p("outside").c_str(), p("top/link").c_str()), 0);
    ASSERT_EQ(::symlink(p("outside").c_str(), p("alias").c_str()), 0);
    EXPECT_TRUE(TreeRemover::remove(p("top")).gone);
    EXPECT_TRUE(TreeRemover::remove(p("alias")).gone);
    EXPECT_FALSE(exists("alias"));
    EXPECT_TRUE(exists("outside/keep"));
}

// Removing "doc" also removes "._doc" beside it, while the unrelated "other" stays.
TEST_F(Remover, AFileTakesItsCompanionAlong) {
    file("doc");
    file("._doc");
    file("other");
    EXPECT_TRUE(TreeRemover::remove(p("doc")).gone);
    EXPECT_FALSE(exists("._doc"));
    EXPECT_TRUE(exists("other"));
}

TEST_F(Remover, TheRootOfEverythingAndVolumesAreRefused) {
    // The root and the empty path each come back with one refusal; the root's carries EBUSY.
    for (const char* path : {"/", ""}) {
        const auto r = TreeRemover::remove(path);
        EXPECT_FALSE(r.gone);
        ASSERT_EQ(r.notDeleted.size(), 1u);
    }
    EXPECT_EQ(TreeRemover::remove("/").notDeleted[0].error, EBUSY);
    folder("vol");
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
    // Top cannot go while the mount is inside it, yet only the mount point is reported.
    ASSERT_EQ(r.notDeleted.size(), 1u) << "the folders above it are not reported again";
    EXPECT_EQ(r.notDeleted[0].path, p("top/mnt"));
    EXPECT_EQ(r.notDeleted[0].error, EBUSY);
    EXPECT_TRUE(exists("top/mnt/inside"));
    EXPECT_FALSE(exists("top/plain"));
}

TEST_F(Remover, AFolderStandingInForAMountIsLeftWithoutTheRightToMount) {
    folder("top");
    folder("top/mnt");
    file("top/mnt/inside");
    file("top/plain");
    struct stat st;
    ASSERT_EQ(::stat(p("top/mnt").c_str(), &st), 0);
    // The probe calls top/mnt a mount by matching its device and inode, so the mount case is
    // reached without the right to mount.
    platform::FileSystemPlace::setMountProbe(
        [st](dev_t dev, ino_t ino) { return dev == st.st_dev && ino == st.st_ino; });
    const auto r = TreeRemover::remove(p("top"));
    // Asked for top/mnt itself while the probe still marks it a mount, the remover leaves it and
    // its contents in place.
    const auto asVolume = TreeRemover::remove(p("top/mnt"));
    platform::FileSystemPlace::setMountProbe(nullptr);
    EXPECT_FALSE(r.gone);
    ASSERT_EQ(r.notDeleted.size(), 1u);
    EXPECT_EQ(r.notDeleted[0].path, p("top/mnt"));
    EXPECT_EQ(r.notDeleted[0].error, EBUSY);
    EXPECT_FALSE(exists("top/plain"));
    EXPECT_FALSE(asVolume.gone) << "a mount's own root is never deleted";
    EXPECT_TRUE(exists("top/mnt/inside"));
}

TEST_F(Remover, ATreeDeeperThanTheDescriptorsAllowedGoesWhole) {
    std::string rel = "deep";
    folder(rel);
    for (int level = 0; level < 600; ++level) {
        rel += "/d";
        folder(rel);
        file(rel + "/f");
    }
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    // With 600 levels and only 128 descriptors, the remove passes only if the walk does not hold
    // one descriptor per level.
    tight.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto r = TreeRemover::remove(p("deep"));
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(r.gone);
    // This message is built only when the expectation fails, that is when notDeleted has an entry,
    // so [0] exists whenever it is read.
    EXPECT_TRUE(r.notDeleted.empty()) << r.notDeleted[0].error.text();
    EXPECT_FALSE(exists("deep"));
}

TEST_F(Remover, AFolderMovedAwayDuringTheWalkIsNeverTakenForTheOneAboveIt) {
    // Deep enough for the walk to close the folders above and reopen them
    // on its way back up.
    folder("outside");
    file("outside/keep");
    folder("top");
    std::string rel = "top/x";
    folder(rel);
    for (int level = 0; level < 60; ++level) {
        rel += "/d";
        folder(rel);
    }
    struct stat deepest;
    ASSERT_EQ(::stat(p(rel).c_str(), &deepest), 0);
    bool moved = false;
    // The probe serves as a hook: when the walk reaches the deepest folder, it moves top/x into
    // outside once, and it returns false so nothing counts as a mount. On its way back up, the
    // walk must notice that the folder it reopens is no longer the one it left.
    platform::FileSystemPlace::setMountProbe([&](dev_t, ino_t ino) {
        if (ino == deepest.st_ino && !moved) moved = ::rename(p("top/x").c_str(), p("outside/x").c_str()) == 0;
        return false;
    });
    const auto r = TreeRemover::remove(p("top"));
    platform::FileSystemPlace::setMountProbe(nullptr);
    ASSERT_TRUE(moved);
    ASSERT_EQ(r.notDeleted.size(), 1u);
    // One entry, at the path the moved folder had when the walk began.
    EXPECT_EQ(r.notDeleted[0].path, p("top/x")) << "said once, where it was";
    EXPECT_TRUE(exists("outside/keep")) << "nothing beside the moved folder is touched";
    EXPECT_TRUE(exists("outside/x"));
}

// A stale handle is the file system's own answer (NFS gives it for a folder
// gone on the server): it is reported as the kernel gave it, never as a
// folder swapped during the walk nor as an item no longer the one shown.
TEST_F(Remover, AStaleHandleMetEnteringAFolderIsTheKernelsAnswer) {
    folder("top");
    file("top/x");
    platform::ShownItem::Place place;
    place.rootPath = p("top");
    // The place names top as both its root and its item, so the ShownItem resolves to the folder
    // itself.
    place.rootIdentity = place.identity = platform::ItemIdentity::ofPath(p("top").c_str());
    const platform::ShownItem found = platform::ShownItem::resolve(place);
    ASSERT_TRUE(found.valid()) << found.error().text();
    TreeRemover::Report r;
    ASSERT_TRUE(
        testsupport::withCallsRefused({{SYS_openat, ESTALE, 2, O_DIRECTORY}}, [&] { r = TreeRemover::remove(found); }));
    EXPECT_FALSE(r.gone);
    ASSERT_EQ(r.notDeleted.size(), 1u);
    EXPECT_EQ(r.notDeleted[0].error, ESTALE) << r.notDeleted[0].error.text();
    // The text is the kernel's own message, not one the remover rewrote.
    EXPECT_EQ(r.notDeleted[0].error.text(), std::strerror(ESTALE));
    EXPECT_TRUE(exists("top/x"));
}

TEST_F(Remover, AChildThatCannotGoIsReportedAndTheOthersGo) {
    folder("top");
    folder("top/locked");
    file("top/locked/stuck");
    file("top/free");
    // Without write permission on locked, stuck cannot be unlinked; the bind then gives up the
    // right to pass permissions, and the test skips where that is not possible.
    ASSERT_EQ(::chmod(p("top/locked").c_str(), 0555), 0);
    PermissionsBind bind;
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to write past permissions";
    const auto r = TreeRemover::remove(p("top"));
    EXPECT_FALSE(r.gone);
    ASSERT_EQ(r.notDeleted.size(), 1u);
    EXPECT_EQ(r.notDeleted[0].path, p("top/locked/stuck"));
    EXPECT_EQ(r.notDeleted[0].error, EACCES);
    EXPECT_TRUE(exists("top/locked/stuck"));
    EXPECT_FALSE(exists("top/free"));
}

TEST_F(Remover, AnImmutableChildIsReportedAndTheOthersGoEvenForTheSuperuser) {
    folder("top");
    folder("top/sub");
    file("top/sub/stuck");
    file("top/sub/free");
    file("top/free");
    // Skips where the file system keeps no immutable flag.
    if (!setImmutable("top/sub/stuck", true)) GTEST_SKIP() << "this file system keeps no immutable flag";
    const auto r = TreeRemover::remove(p("top"));
    setImmutable("top/sub/stuck", false);
    EXPECT_FALSE(r.gone);
    ASSERT_EQ(r.notDeleted.size(), 1u) << "the folders above it are not reported again";
    EXPECT_EQ(r.notDeleted[0].path, p("top/sub/stuck"));
    EXPECT_EQ(r.notDeleted[0].error, EPERM);
    EXPECT_TRUE(exists("top/sub/stuck"));
    EXPECT_FALSE(exists("top/sub/free"));
    EXPECT_FALSE(exists("top/free"));
}

// A path that never existed counts as gone, with nothing reported.
TEST_F(Remover, AMissingItemIsAlreadyGone) {
    const auto r = TreeRemover::remove(p("never"));
    EXPECT_TRUE(r.gone);
    EXPECT_TRUE(r.notDeleted.empty());
}

}  // namespace
