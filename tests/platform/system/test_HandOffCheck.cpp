// Whether a path handed to another program can be made to lead elsewhere by
// a user other than root and the program's: the folders on its way, links
// followed, as the kernel will look it up again.
#include "platform/system/HandOffCheck.h"
#include "platform/system/UniqueFd.h"

#include "support/CoreTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::HandOffCheck;
using Verdict = HandOffCheck::Verdict;

// A user id other than root, given folders and files so that they count as another user's.
constexpr uid_t kOther = 4242;

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to another user";
        // The scratch folder is set to 0755 so that it is never to blame itself; otherwise every
        // case would name it as the folder others can change.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    // chmod runs again after mkdir because mkdir's mode is trimmed by the umask: 0777 would become
    // 0755 under umask 022, and the open cases would test nothing.
    std::string make(const std::string& rel, mode_t mode, uid_t owner = 0, gid_t group = 0) {
        const std::string p = dir / rel;
        EXPECT_EQ(::mkdir(p.c_str(), mode), 0) << p;
        EXPECT_EQ(::chown(p.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
    // lchown changes the item at the path itself, never a link's target; the owner is also used as
    // the group.
    std::string file(const std::string& rel, uid_t owner = 0) {
        const std::string p = dir / rel;
        EXPECT_TRUE(coretest::writeFile(p, "x"));
        EXPECT_EQ(::lchown(p.c_str(), owner, owner), 0);
        return p;
    }
    testsupport::ScratchFolder dir;
};

TEST_F(HandOff, OnlyFoldersNoOtherUserCanChangeAreSafe) {
    make("mine", 0755);
    file("mine/f");
    make("theirs", 0755, kOther, kOther);
    file("theirs/f");
    make("open", 0777);
    file("open/f");
    // The folder is writable by the group kOther, so anyone in that group could change what lies
    // in it.
    make("groupOpen", 0775, 0, kOther);  // a group others are in
    file("groupOpen/f");
    // World-writable with the sticky bit: an item in it is safe only if root owns it, since
    // another owner may rename or replace their own file.
    make("sticky", 01777);
    file("sticky/rootsFile");
    file("sticky/theirFile", kOther);
    make("sticky/rootsFolder", 0755);
    file("sticky/rootsFolder/f");
    const struct {
        std::string rel;
        Verdict verdict;
        std::string folder;
    } cases[] = {
        {"mine/f", Verdict::Safe, ""},
        {"theirs/f", Verdict::ChangeableByOthers, dir / "theirs"},
        {"open/f", Verdict::ChangeableByOthers, dir / "open"},
        {"groupOpen/f", Verdict::ChangeableByOthers, dir / "groupOpen"},
        {"sticky/rootsFile", Verdict::Safe, ""},
        {"sticky/theirFile", Verdict::ChangeableByOthers, dir / "sticky"},
        {"sticky/rootsFolder/f", Verdict::Safe, ""},
        {"theirs", Verdict::Safe, ""},  // the item itself may be theirs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const HandOffCheck::Answer a = HandOffCheck::check(dir / c.rel);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.folder, c.folder);
    }
}

// The other program follows links: their targets' folders count, and a link
// on the way is never taken for the item held.
TEST_F(HandOff, LinksAreFollowedAndTheirWayCheckedAlike) {
    make("mine", 0755);
    file("mine/f");
    make("theirs", 0755, kOther, kOther);
    file("theirs/f");
    // An absolute link into a folder another user owns: the verdict names the folder of the
    // target, not the link's.
    ASSERT_EQ(::symlink((dir / "theirs/f").c_str(), (dir / "mine/toTheirs").c_str()), 0);
    // A relative link is read from the link's own folder.
    ASSERT_EQ(::symlink("../mine/f", (dir / "mine/toMine").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "mine").c_str(), (dir / "folderLink").c_str()), 0);
    EXPECT_EQ(HandOffCheck::check(dir / "mine/toTheirs").folder, dir / "theirs");
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/toMine").safe());
    EXPECT_TRUE(HandOffCheck::check(dir / "folderLink/f").safe());

    // An O_PATH descriptor on the file: check then also asks whether the path still leads to this
    // very item.
    const platform::UniqueFd item(::open((dir / "mine/f").c_str(), O_PATH | O_CLOEXEC));
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/f", item.get()).safe());
    EXPECT_TRUE(HandOffCheck::check(dir / "folderLink/f", item.get()).safe());
    EXPECT_EQ(HandOffCheck::check(dir / "mine/toMine", item.get()).verdict, Verdict::OtherItem)
        << "the link is another item than the file it leads to";
    // O_NOFOLLOW holds the link itself, so a path ending at the link matches it.
    const platform::UniqueFd link(::open((dir / "mine/toMine").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/toMine", link.get()).safe()) << "a link held is the link";

    // A link to itself can never be resolved, so the kernel's ELOOP comes back as the error.
    ASSERT_EQ(::symlink("loop", (dir / "mine/loop").c_str()), 0);
    const HandOffCheck::Answer loop = HandOffCheck::check(dir / "mine/loop");
    EXPECT_EQ(loop.verdict, Verdict::Unreadable);
    EXPECT_EQ(loop.error, ELOOP);
    const HandOffCheck::Answer gone = HandOffCheck::check(dir / "mine/gone");
    EXPECT_EQ(gone.verdict, Verdict::Unreadable);
    EXPECT_EQ(gone.error, ENOENT);
    // A relative path is refused as Unreadable; its error is not checked here.
    EXPECT_EQ(HandOffCheck::check("relative/path").verdict, Verdict::Unreadable);
}

}  // namespace
