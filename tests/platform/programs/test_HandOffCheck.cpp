// Whether a path handed to another program can be made to lead elsewhere by
// a user other than root and the program's: the folders on its way, links
// followed, as the kernel will look it up again.
#include "platform/programs/HandOffCheck.h"
#include "platform/system/UniqueFd.h"

#include "support/AccessList.h"
#include "support/AddedAccount.h"
#include "support/CoreTestSupport.h"
#include "support/NameSwapper.h"
#include "support/OnDisk.h"
#include "support/PrivateMounts.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readAll;

using platform::HandOffCheck;
using Verdict = HandOffCheck::Verdict;

constexpr uid_t kOther = 4242;
using testsupport::AccessEntry;
using Kind = AccessEntry::Kind;

// Another user's loop, in a process of theirs with the ids given: two names
// of `folder` swapped as fast as it can until this goes.
class TheirSwapLoop {
public:
    TheirSwapLoop(const std::string& folder, uid_t uid, gid_t gid, const std::string& a, const std::string& b) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) ::_exit(3);
        testsupport::NameSwapper swapper(fd, a, b);
        for (;;) ::pause();
    }
    ~TheirSwapLoop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    TheirSwapLoop(const TheirSwapLoop&) = delete;
    TheirSwapLoop& operator=(const TheirSwapLoop&) = delete;

private:
    pid_t pid_ = -1;
};

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to another user";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    std::string make(const std::string& rel, mode_t mode, uid_t owner = 0, gid_t group = 0) {
        const std::string p = dir / rel;
        EXPECT_EQ(::mkdir(p.c_str(), mode), 0) << p;
        EXPECT_EQ(::chown(p.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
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
    make("groupOpen", 0775, 0, kOther);  // a group others are in
    file("groupOpen/f");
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
        EXPECT_EQ(a.place, c.folder);
    }
}

// The other program follows links: their targets' folders count, and a link
// on the way is never taken for the item held.
TEST_F(HandOff, LinksAreFollowedAndTheirWayCheckedAlike) {
    make("mine", 0755);
    file("mine/f");
    make("theirs", 0755, kOther, kOther);
    file("theirs/f");
    ASSERT_EQ(::symlink((dir / "theirs/f").c_str(), (dir / "mine/toTheirs").c_str()), 0);
    ASSERT_EQ(::symlink("../mine/f", (dir / "mine/toMine").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "mine").c_str(), (dir / "folderLink").c_str()), 0);
    EXPECT_EQ(HandOffCheck::check(dir / "mine/toTheirs").place, dir / "theirs");
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/toMine").safe());
    EXPECT_TRUE(HandOffCheck::check(dir / "folderLink/f").safe());

    const platform::UniqueFd item(::open((dir / "mine/f").c_str(), O_PATH | O_CLOEXEC));
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/f", item.get()).safe());
    EXPECT_TRUE(HandOffCheck::check(dir / "folderLink/f", item.get()).safe());
    EXPECT_EQ(HandOffCheck::check(dir / "mine/toMine", item.get()).verdict, Verdict::OtherItem)
        << "the link is another item than the file it leads to";
    const platform::UniqueFd link(::open((dir / "mine/toMine").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_TRUE(HandOffCheck::check(dir / "mine/toMine", link.get()).safe()) << "a link held is the link";

    ASSERT_EQ(::symlink("loop", (dir / "mine/loop").c_str()), 0);
    const HandOffCheck::Answer loop = HandOffCheck::check(dir / "mine/loop");
    EXPECT_EQ(loop.verdict, Verdict::Unreadable);
    EXPECT_EQ(loop.error, ELOOP);
    const HandOffCheck::Answer gone = HandOffCheck::check(dir / "mine/gone");
    EXPECT_EQ(gone.verdict, Verdict::Unreadable);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_EQ(HandOffCheck::check("relative/path").verdict, Verdict::Unreadable);
}

// What is run must moreover be root's or the user's and writable by no one
// else, wherever the path's links lead; what is only shown may be anyone's.
TEST_F(HandOff, WhatIsRunIsJudgedByWhoMayChangeItToo) {
    make("mine", 0755);
    make("theirs", 0755, kOther, kOther);
    const struct {
        std::string rel;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::vector<AccessEntry> named;
    } items[] = {
        {"mine/rootsTool", 0, 0, 0755, {}},
        {"mine/theirTool", kOther, kOther, 0755, {}},
        {"mine/everyones", 0, 0, 0757, {}},
        {"mine/listed", 0, 0, 0755, {{Kind::User, kOther, 6}}},
        {"mine/listedReading", 0, 0, 0755, {{Kind::User, kOther, 5}}},
        {"mine/theirGroups", 0, kOther, 0775, {}},
    };
    for (const auto& i : items) {
        file(i.rel);
        ASSERT_EQ(::chown((dir / i.rel).c_str(), i.owner, i.group), 0);
        ASSERT_EQ(::chmod((dir / i.rel).c_str(), i.mode), 0);
        if (!i.named.empty()) {
            ASSERT_EQ(testsupport::setAccessList(dir / i.rel, i.mode, i.named), 0) << i.rel;
        }
    }
    ASSERT_EQ(::symlink((dir / "mine/theirTool").c_str(), (dir / "mine/toTheirTool").c_str()), 0);
    ASSERT_EQ(::symlink("rootsTool", (dir / "mine/toRootsTool").c_str()), 0);
    const struct {
        std::string rel;
        Verdict verdict;
        std::string place;
    } cases[] = {
        {"mine/rootsTool", Verdict::Safe, ""},
        {"mine/theirTool", Verdict::ItemChangeableByOthers, dir / "mine/theirTool"},
        {"mine/everyones", Verdict::ItemChangeableByOthers, dir / "mine/everyones"},
        {"mine/listed", Verdict::ItemChangeableByOthers, dir / "mine/listed"},
        {"mine/listedReading", Verdict::Safe, ""},
        {"mine/theirGroups", Verdict::ItemChangeableByOthers, dir / "mine/theirGroups"},
        {"mine/toTheirTool", Verdict::ItemChangeableByOthers, dir / "mine/theirTool"},
        {"mine/toRootsTool", Verdict::Safe, ""},
        {"mine/.", Verdict::Safe, ""},
        {"theirs/.", Verdict::ItemChangeableByOthers, dir / "theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const HandOffCheck::Answer a = HandOffCheck::check(dir / c.rel, -1, HandOffCheck::Reach::WayAndItem);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.place, c.place);
        EXPECT_TRUE(HandOffCheck::check(dir / c.rel).safe()) << "shown, the item may be anyone's";
    }
}

// Who may write a folder is whom its access control list lets, through its
// mask, and whoever belongs to its group, as a member or by the group being
// their primary one: root's folder 0775 root:root is another user's to
// change once its list names that user, or once that user's primary group
// is root.
TEST_F(HandOff, AccessListsAndGroupMembersCountAsWriters) {
    struct Folder {
        std::string rel;
        mode_t mode;
        std::vector<AccessEntry> named;
        std::uint16_t mask;
    };
    const Folder folders[] = {
        {"userWrites", 0755, {{Kind::User, kOther, 7}}, 7},
        {"groupWrites", 0755, {{Kind::Group, kOther, 7}}, 7},
        {"userReads", 0755, {{Kind::User, kOther, 5}}, 7},
        {"maskedOut", 0755, {{Kind::User, kOther, 7}, {Kind::Group, kOther, 7}}, 5},
        {"rootNamed", 0755, {{Kind::User, 0, 7}, {Kind::Group, 0, 7}}, 7},
        {"ownGroupWrites", 0775, {{Kind::User, kOther, 5}}, 7},
    };
    for (const Folder& f : folders) {
        make(f.rel, f.mode);
        ASSERT_EQ(testsupport::setAccessList(dir / f.rel, f.mode, f.named, f.mask), 0) << f.rel;
        file(f.rel + "/f");
    }
    make("rootGroupOpen", 0775);  // no list: group root, root's alone here
    file("rootGroupOpen/f");
    make("shared", 0775);  // the same, for the accounts added below
    file("shared/f");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "userWrites").c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0775u) << "the group bits show the mask";

    const struct {
        std::string rel;
        bool changeable;
    } cases[] = {
        {"userWrites/f", true}, {"groupWrites/f", true},     {"userReads/f", false},     {"maskedOut/f", false},
        {"rootNamed/f", false}, {"ownGroupWrites/f", false}, {"rootGroupOpen/f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const HandOffCheck::Answer a = HandOffCheck::check(dir / c.rel);
        EXPECT_EQ(a.verdict, c.changeable ? Verdict::ChangeableByOthers : Verdict::Safe);
        if (c.changeable) {
            EXPECT_EQ(a.place, dir / c.rel.substr(0, c.rel.find('/')));
        }
    }

    // The same folder with an account whose primary group is root, then with
    // one listed as a member of group root: the account list is this test's
    // own, in mounts of its own.
    const struct {
        const char* name;
        std::string passwdLine;
        bool memberOfRoot;
    } accounts[] = {
        {"primary group", "other:x:4242:0::/nonexistent:/usr/sbin/nologin", false},
        {"member", "other:x:4242:4242::/nonexistent:/usr/sbin/nologin", true},
    };
    for (const auto& account : accounts) {
        SCOPED_TRACE(account.name);
        const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
            if (std::string why = testsupport::bindWithLine("/etc/passwd", account.passwdLine, dir / "passwd.copy");
                !why.empty())
                return "setup: " + why;
            if (account.memberOfRoot) {
                // Group root's line, listing the account, in place of the system's.
                std::string groups = readAll("/etc/group");
                if (groups.rfind("root:", 0) != 0) return std::string("setup: group root is not listed first");
                groups.replace(0, groups.find('\n'), "root:x:0:other");
                if (!coretest::writeFile(dir / "group.copy", groups)) return std::string("setup: write group");
                if (std::string why = testsupport::bindFolder(dir / "group.copy", "/etc/group"); !why.empty())
                    return "setup: " + why;
            }
            const HandOffCheck::Answer a = HandOffCheck::check(dir / "shared/f");
            if (a.verdict == Verdict::ChangeableByOthers && a.place == dir / "shared") return "refused";
            return "verdict " + std::to_string(int(a.verdict)) + " at " + a.place;
        });
        EXPECT_EQ(answer, "refused");
    }
}

// As it happens: root's folder another user may write (through the access
// control list, or through root being that user's primary group), that user
// swapping a folder on the way with a link to root's own folder in a loop,
// while each path the check lets pass is read as the other program would.
TEST_F(HandOff, AnotherUserSwappingOnTheWayNeverGetsRootsFileHandedOn) {
    make("victim", 0700);
    ASSERT_TRUE(coretest::writeFile(dir / "victim/secret.conf", "victim"));
    const struct {
        const char* name;
        bool accessList;
        gid_t theirGroup;
    } cases[] = {
        {"access list", true, kOther},
        {"primary group root", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string att = dir / c.name;
        make(c.name, 0775);
        if (c.accessList) {
            ASSERT_EQ(testsupport::setAccessList(att, 0775, {{Kind::User, kOther, 7}}), 0);
        }
        make(std::string(c.name) + "/d", 0755);
        ASSERT_TRUE(coretest::writeFile(att + "/d/secret.conf", "shown"));
        ASSERT_EQ(::symlink((dir / "victim").c_str(), (att + "/toVictim").c_str()), 0);
        const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
            if (!c.accessList)
                if (std::string why = testsupport::bindWithLine(
                        "/etc/passwd", "other:x:4242:0::/nonexistent:/usr/sbin/nologin", dir / "passwd.copy");
                    !why.empty())
                    return "setup: " + why;
            const TheirSwapLoop loop(att, kOther, c.theirGroup, "d", "toVictim");
            // The loop must be seen to swap, or nothing would be tried.
            bool swapped = false;
            for (int i = 0; i < 200000 && !swapped; ++i) {
                struct stat st {};
                swapped = ::lstat((att + "/d").c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            }
            if (!swapped) return std::string("setup: the other user's loop swaps nothing");
            int handed = 0, victims = 0;
            for (int i = 0; i < 300; ++i) {
                if (!HandOffCheck::check(att + "/d/secret.conf").safe()) continue;
                ++handed;
                if (readAll(att + "/d/secret.conf") == "victim") ++victims;
            }
            return "handed " + std::to_string(handed) + ", root's file " + std::to_string(victims);
        });
        EXPECT_EQ(answer, "handed 0, root's file 0");
    }
}

}  // namespace
