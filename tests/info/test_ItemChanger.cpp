// Writing the panel's changes: only to the item shown, never over another
// item, only what changed, and every refusal said.
#include "info/ItemChanger.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "info/ExtensionFlag.h"
#include "info/HiddenList.h"
#include "info/HiddenListCarrier.h"
#include "platform/macfiles/FinderInfo.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/OwnTemporaries.h"
#include "support/CoreTestSupport.h"
#include "support/ExfatMount.h"
#include "support/NameSwapper.h"
#include "support/OtherUser.h"
#include "support/PermissionsBind.h"
#include "support/PrivateMounts.h"
#include "support/SyscallKill.h"
#include "support/SyscallRefusal.h"

// Every fsync, rename and link the program makes goes through here (the
// libraries are linked into this test), so a test can tell their order.
namespace {

// The calls that bring a file to the disk or give it a name, in the order
// the program made them, while a test records them: each with the inode it
// acted on (the file synced, the file named).
struct DiskCall {
    enum Kind { Sync, Name } kind;
    ino_t inode;
};

struct DiskCallRecorder {
    std::mutex mutex;
    std::vector<DiskCall> calls;
    std::atomic<bool> on{false};

    void start() {
        const std::lock_guard lock(mutex);
        calls.clear();
        on = true;
    }
    std::vector<DiskCall> stop() {
        on = false;
        const std::lock_guard lock(mutex);
        return std::move(calls);
    }
    void note(DiskCall::Kind kind, ino_t inode) {
        if (!on) return;
        const std::lock_guard lock(mutex);
        calls.push_back({kind, inode});
    }
    void noteSync(int fd) {
        struct stat st {};
        if (on && ::fstat(fd, &st) == 0) note(DiskCall::Sync, st.st_ino);
    }
    void noteName(int folder, const char* name, int flags) {
        struct stat st {};
        if (on && ::fstatat(folder, name, &st, flags) == 0) note(DiskCall::Name, st.st_ino);
    }
};
DiskCallRecorder diskCalls;
}  // namespace

extern "C" int fsync(int fd) {
    diskCalls.noteSync(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    diskCalls.noteSync(fd);
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
    diskCalls.noteName(oldFolder, oldName, AT_SYMLINK_NOFOLLOW);
    return static_cast<int>(::syscall(SYS_renameat, oldFolder, oldName, newFolder, newName));
}

extern "C" int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned flags) {
    diskCalls.noteName(oldFolder, oldName, AT_SYMLINK_NOFOLLOW);
    return static_cast<int>(::syscall(SYS_renameat2, oldFolder, oldName, newFolder, newName, flags));
}

extern "C" int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName, int flags) {
    diskCalls.noteName(oldFolder, oldName, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW);
    return static_cast<int>(::syscall(SYS_linkat, oldFolder, oldName, newFolder, newName, flags));
}

using namespace info;
using coretest::readFile;
using coretest::writeFile;
using platform::FolderItem;
using platform::UniqueFd;
using testsupport::ScratchFolder;

namespace {

MainChanges unchanged(const FolderItem& item) {
    MainChanges c;
    c.locked = item.locked();
    c.name = item.name();
    c.extensionHidden = ExtensionFlag::hidden(item.path());
    c.hidden = !item.visible();
    return c;
}

// The panel holds the item it shows from display to save.
using Shown = platform::HeldItem;
Shown show(const std::string& path) { return Shown::byPath(FolderItem(path)); }
ino_t shownInode(const Shown& s) {
    struct stat st {};
    s.status(st);
    return st.st_ino;
}
// Saved as the panel saves: what it showed is what the held item was when
// the save began.
ChangeReport saveMainOf(Shown& s, const MainChanges& c, bool isVolume = false) {
    return ItemChanger::saveMain(s, ItemChanger::current(s), c, isVolume);
}
ChangeReport saveAuthorizationsOf(Shown& s, const AuthorizationChanges& c, bool isStartupVolume = false) {
    return ItemChanger::saveAuthorizations(s, c, isStartupVolume);
}
// Shown and saved at once.
ChangeReport saveMainNow(const FolderItem& item, const MainChanges& c) {
    Shown s = Shown::byPath(item);
    return saveMainOf(s, c);
}
ChangeReport saveAuthorizationsNow(const FolderItem& item, const AuthorizationChanges& c,
                                   bool isStartupVolume = false) {
    Shown s = Shown::byPath(item);
    return saveAuthorizationsOf(s, c, isStartupVolume);
}

// A change made straight to the list, as the panel makes it: what another
// program writes into a list it replaced is carried. 0 when it was made.
int changeList(HiddenList::Result r) {
    const bool done = r.done();
    HiddenListCarrier::carry(std::move(r.replaced));
    return done ? 0 : 1;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A folder of "item" (and "other" with `withOther`) whose list hides "item",
// and the list's rewrite that shows "item" again killed at the `call`th
// `syscallNumber`: what a killed save leaves, for the next change to meet.
void killShowingItemAgain(const ScratchFolder& tmp, bool withOther, int folder, long syscallNumber, int call) {
    ASSERT_TRUE(writeFile(tmp / "item", "x"));
    if (withOther) {
        ASSERT_TRUE(writeFile(tmp / "other", "x"));
    }
    ASSERT_TRUE(writeFile(tmp / ".hidden", "first\nitem\n", 0644));
    const std::string said = testsupport::killAtSyscall(
        syscallNumber,
        [&](int n, const seccomp_data&) { return n == call ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn; },
        [&] { return changeList(HiddenList::replaceLine(folder, "item", std::nullopt)); });
    ASSERT_EQ(said, "killed at call " + std::to_string(call));
}

}  // namespace

TEST(ItemChanger, RenameNeverReplacesAnotherItem) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "mine", "mine"));
    ASSERT_TRUE(writeFile(tmp / "theirs", "theirs"));
    FolderItem item(tmp / "mine");
    MainChanges c = unchanged(item);
    c.name = "theirs";
    ChangeReport r = saveMainNow(item, c);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("another item already has this name"), std::string::npos) << r.refusals[0];
    EXPECT_EQ(readFile(tmp / "mine"), "mine");
    EXPECT_EQ(readFile(tmp / "theirs"), "theirs");
}

TEST(ItemChanger, RenameCarriesTheCompanionAndRefusesBadNames) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "doc", "d"));
    ASSERT_TRUE(writeFile(tmp / "._doc", "fork"));
    FolderItem item(tmp / "doc");
    MainChanges c = unchanged(item);
    c.name = "renamed";
    ChangeReport r = saveMainNow(item, c);
    EXPECT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.item.path(), tmp / "renamed");
    EXPECT_EQ(readFile(tmp / "renamed"), "d");
    EXPECT_EQ(readFile(tmp / "._renamed"), "fork");

    for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("/"), std::string("a/b"),
                            std::string("a\0b", 3)}) {
        EXPECT_FALSE(ItemChanger::validName(bad)) << bad;
        FolderItem now(tmp / "renamed");
        MainChanges b = unchanged(now);
        b.name = bad;
        ChangeReport refused = saveMainNow(now, b);
        EXPECT_EQ(refused.refusals.size(), 1u) << bad;
        EXPECT_EQ(readFile(tmp / "renamed"), "d");
    }
    EXPECT_TRUE(ItemChanger::validName("caf\xc3\xa9 \xff"));
}

TEST(ItemChanger, ActsOnlyOnTheFileShown) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "shown", "first", 0644));
    FolderItem item(tmp / "shown");
    Shown shown = Shown::byPath(item);
    // Another file now stands at the path the panel showed.
    ASSERT_EQ(::rename((tmp / "shown").c_str(), (tmp / "moved").c_str()), 0);
    ASSERT_TRUE(writeFile(tmp / "shown", "second", 0644));

    MainChanges c = unchanged(item);
    c.name = "renamed";
    c.hidden = true;
    ChangeReport r = saveMainOf(shown, c);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(readFile(tmp / "shown"), "second");
    EXPECT_FALSE(FolderItem(tmp / "renamed").exists());
    EXPECT_TRUE(FolderItem(tmp / "shown").visible());

    AuthorizationChanges a;
    a.mode = 0600;
    EXPECT_FALSE(saveAuthorizationsOf(shown, a).ok());
    EXPECT_EQ(modeOf(tmp / "shown"), 0644u);
    EXPECT_EQ(modeOf(tmp / "moved"), 0644u);
}

TEST(ItemChanger, VisibilityThroughTheHiddenList) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "a"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "other\n"));
    FolderItem item(tmp / "a");
    MainChanges c = unchanged(item);
    c.hidden = true;
    EXPECT_TRUE(saveMainNow(item, c).ok());
    EXPECT_FALSE(item.visible());
    EXPECT_EQ(readFile(tmp / ".hidden"), "other\na\n");
    c.hidden = false;
    EXPECT_TRUE(saveMainNow(item, c).ok());
    EXPECT_TRUE(item.visible());
    EXPECT_EQ(readFile(tmp / ".hidden"), "other\n");

    ASSERT_TRUE(writeFile(tmp / ".dot", "x"));
    FolderItem dot(tmp / ".dot");
    MainChanges d = unchanged(dot);
    d.hidden = false;
    ChangeReport r = saveMainNow(dot, d);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("always hidden"), std::string::npos);
}

TEST(ItemChanger, ModeFromTheBoxesAndNothingUnchangedWritten) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "tool", "#!/bin/sh\n", 0755));
    ASSERT_EQ(::chmod((tmp / "tool").c_str(), 04755), 0);
    FolderItem item(tmp / "tool");
    struct stat st {};
    ASSERT_EQ(::lstat(item.path().c_str(), &st), 0);
    const passwd* pw = ::getpwuid(st.st_uid);
    const group* gr = ::getgrgid(st.st_gid);
    ASSERT_TRUE(pw && gr);

    // Same owner, same group, same bits: the set-user bit survives.
    AuthorizationChanges same;
    same.mode = 04755;
    same.owner = pw->pw_name;
    same.group = gr->gr_name;
    EXPECT_TRUE(saveAuthorizationsNow(item, same).ok());
    EXPECT_EQ(modeOf(item.path()), 04755u);

    AuthorizationChanges boxes;
    boxes.mode = 0740;  // boxes 3, 4, 5 and 8
    EXPECT_TRUE(saveAuthorizationsNow(item, boxes).ok());
    EXPECT_EQ(modeOf(item.path()), 0740u);

    // Bits of boxes the user could not change stay the item's own.
    AuthorizationChanges kept;
    kept.mode = 0;
    kept.keepMask = 0100;
    EXPECT_TRUE(saveAuthorizationsNow(item, kept).ok());
    EXPECT_EQ(modeOf(item.path()), 0100u);

    AuthorizationChanges unknown;
    unknown.mode = 0100;
    unknown.owner = "no-such-user-of-vantorel";
    ChangeReport r = saveAuthorizationsNow(item, unknown);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("no user named"), std::string::npos);
}

TEST(ItemChanger, StartupVolumeAuthorizationsAreNeverWritten) {
    ScratchFolder tmp;
    FolderItem folder(tmp.path());
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
    AuthorizationChanges a;
    a.mode = 0777;
    EXPECT_FALSE(saveAuthorizationsNow(folder, a, true).ok());
    EXPECT_EQ(modeOf(tmp.path()), 0700u);
}

TEST(ItemChanger, RefusalsLeaveTheItemAndSaySo) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "f", "x"));
    FolderItem item(tmp / "f");
    struct stat before {};
    ASSERT_EQ(::stat(item.path().c_str(), &before), 0);
    // Without these even the superuser may not give a file away or lock it.
    PermissionsBind bind({CAP_CHOWN, CAP_FOWNER, CAP_LINUX_IMMUTABLE});
    if (!bind.active()) GTEST_SKIP() << "cannot give up the rights to change any item";
    AuthorizationChanges a;
    a.mode = 0644;
    a.owner = before.st_uid == 0 ? "nobody" : "root";  // anyone but the owner
    ASSERT_NE(::getpwnam(a.owner->c_str()), nullptr);
    ChangeReport r = saveAuthorizationsNow(item, a);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("The owner was not changed"), std::string::npos) << r.message();
    struct stat after {};
    ASSERT_EQ(::stat(item.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);

    MainChanges c = unchanged(item);
    c.locked = true;
    ChangeReport lock = saveMainNow(item, c);
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.message().find("The lock"), std::string::npos) << lock.message();
    EXPECT_FALSE(item.locked());
}

// ---- Attacks on the save: another file slipped under the shown item ----

namespace {

using testsupport::NameSwapper;

bool immutable(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
}

void setImmutableFlag(int fd, bool on) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}

bool supportsImmutable(int fd) {
    setImmutableFlag(fd, true);
    const bool on = immutable(fd);
    setImmutableFlag(fd, false);
    return on;
}

}  // namespace

TEST(ItemChangerAttacks, AReusedInodeIsNeverTakenForTheItemShown) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "item", "shown", 0644));
    Shown shown = show(tmp / "item");
    struct stat held {};
    ASSERT_EQ(::lstat((tmp / "item").c_str(), &held), 0);
    // The owner deletes the item and creates files until one gets its inode
    // number back, as ext4 hands it out again at once.
    ASSERT_EQ(::unlink((tmp / "item").c_str()), 0);
    bool reused = false;
    for (int i = 0; i < 200 && !reused; ++i) {
        ::unlink((tmp / "item").c_str());
        ASSERT_TRUE(writeFile(tmp / "item", "another", 0644));
        struct stat now {};
        ASSERT_EQ(::lstat((tmp / "item").c_str(), &now), 0);
        reused = now.st_ino == held.st_ino && now.st_dev == held.st_dev;
    }
    EXPECT_FALSE(reused) << "the shown item's inode number went to another file while the panel showed it";

    AuthorizationChanges a;
    a.mode = 04755;
    a.owner = "root";
    ChangeReport r = saveAuthorizationsOf(shown, a);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message().find("no longer the one shown"), std::string::npos) << r.message();
    EXPECT_EQ(modeOf(tmp / "item"), 0644u);

    MainChanges c;
    c.name = "renamed";
    c.hidden = true;
    EXPECT_FALSE(saveMainOf(shown, c).ok());
    EXPECT_EQ(readFile(tmp / "item"), "another");
    EXPECT_FALSE(FolderItem(tmp / "renamed").exists());
    EXPECT_FALSE(FolderItem(tmp / ".hidden").exists());
}

TEST(ItemChangerAttacks, TheLockGoesToTheShownItemWhileNamesAreSwapped) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "shown"));
    ASSERT_TRUE(writeFile(tmp / "b", "other"));
    UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd shownFd(::open((tmp / "a").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd otherFd(::open((tmp / "b").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(dir && shownFd && otherFd);
    ASSERT_TRUE(supportsImmutable(otherFd.get())) << "the scratch volume keeps no immutable attribute";
    Shown shown = show(tmp / "a");
    MainChanges c;
    c.locked = true;
    c.name = "a";
    int wrong = 0, locked = 0;
    {
        NameSwapper swapper(dir.get(), "a", "b");
        for (int i = 0; i < 5000; ++i) {
            ChangeReport r = saveMainOf(shown, c);
            if (immutable(otherFd.get())) ++wrong;
            if (r.ok() && !immutable(shownFd.get())) ++wrong;  // success said, nothing done
            if (immutable(shownFd.get())) ++locked;
            setImmutableFlag(otherFd.get(), false);
            setImmutableFlag(shownFd.get(), false);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(locked, 0);
}

TEST(ItemChangerAttacks, TheRenameMovesOnlyTheShownItemWhileNamesAreSwapped) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "one"));
    ASSERT_TRUE(writeFile(tmp / "b", "two"));
    UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    MainChanges c;
    c.name = "c";
    int wrong = 0, renamed = 0;
    NameSwapper swapper(dir.get(), "a", "b");
    for (int i = 0; i < 5000; ++i) {
        // Whichever file "a" names at this moment is the one the panel shows.
        Shown shown = show(tmp / "a");
        const ino_t shownIno = shownInode(shown);
        ChangeReport r = saveMainOf(shown, c);
        struct stat at {};
        if (::fstatat(dir.get(), "c", &at, AT_SYMLINK_NOFOLLOW) == 0) {
            if (at.st_ino != shownIno) ++wrong;
            else
                ++renamed;
            if (!r.ok()) ++wrong;  // done, but said refused
            // Back to two names for the next round; the swapper cannot
            // exchange while one of them is missing.
            const char* free = ::faccessat(dir.get(), "a", F_OK, AT_SYMLINK_NOFOLLOW) == 0 ? "b" : "a";
            ASSERT_EQ(::renameat2(dir.get(), "c", dir.get(), free, RENAME_NOREPLACE), 0);
        } else if (r.ok()) {
            ++wrong;  // success said, nothing done
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(renamed, 0);
}

// ---- The folder's ".hidden" list: every line a user keeps stays ----

TEST(ItemChangerAttacks, AHiddenListThatCannotBeReadWholeIsNeverReplaced) {
    struct Case {
        const char* what;
        void (*make)(const ScratchFolder&);
        bool withoutRights;
    };
    const Case cases[] = {
        {"unreadable", [](const ScratchFolder& t) { ASSERT_TRUE(writeFile(t / ".hidden", "kept\nalso kept\n", 0000)); },
         true},
        {"over 4 MB",
         [](const ScratchFolder& t) {
             std::string big;
             for (int i = 0; i < 400000; ++i) big += "hidden-name-" + std::to_string(i) + "\n";
             ASSERT_TRUE(writeFile(t / ".hidden", big));
         },
         false},
        {"a FIFO", [](const ScratchFolder& t) { ASSERT_EQ(::mkfifo((t / ".hidden").c_str(), 0644), 0); }, false},
        {"a link",
         [](const ScratchFolder& t) {
             ASSERT_TRUE(writeFile(t / "list", "kept\n"));
             ASSERT_EQ(::symlink("list", (t / ".hidden").c_str()), 0);
         },
         false},
        {"a folder", [](const ScratchFolder& t) { ASSERT_EQ(::mkdir((t / ".hidden").c_str(), 0755), 0); }, false},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            ScratchFolder tmp;
            ASSERT_TRUE(writeFile(tmp / "a", "a"));
            ASSERT_TRUE(writeFile(tmp / "list", "kept\n"));
            k.make(tmp);
            struct stat before {};
            ASSERT_EQ(::lstat((tmp / ".hidden").c_str(), &before), 0);
            const std::string bytes = S_ISREG(before.st_mode) ? readFile(tmp / ".hidden") : std::string();
            Shown shown = show(tmp / "a");
            MainChanges c;
            c.name = "a";
            c.hidden = true;
            ChangeReport r;
            {
                std::optional<PermissionsBind> bind;
                if (k.withoutRights) {
                    bind.emplace();
                    ASSERT_TRUE(bind->active());
                }
                r = saveMainOf(shown, c);
            }
            EXPECT_FALSE(r.ok());
            EXPECT_NE(r.message().find("The visibility was not changed"), std::string::npos) << r.message();
            struct stat after {};
            ASSERT_EQ(::lstat((tmp / ".hidden").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISREG(before.st_mode)) {
                ::chmod((tmp / ".hidden").c_str(), 0644);
                EXPECT_TRUE(readFile(tmp / ".hidden") == bytes);
            }
            EXPECT_EQ(readFile(tmp / "list"), "kept\n");
        }();
    }
}

TEST(ItemChangerAttacks, TheHiddenListKeepsEveryOtherLineByteForByte) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "a"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "one\r\n\n  two \na\r\nthree", 0600));
    Shown shown = show(tmp / "a");
    MainChanges c;
    c.name = "a";
    c.hidden = false;  // listed with a carriage return: shown hidden, now made visible
    ASSERT_TRUE(saveMainOf(shown, c).ok());
    EXPECT_EQ(readFile(tmp / ".hidden"), "one\r\n\n  two \nthree");
    EXPECT_EQ(modeOf(tmp / ".hidden"), 0600u);
    c.hidden = true;
    ASSERT_TRUE(saveMainOf(shown, c).ok());
    EXPECT_EQ(readFile(tmp / ".hidden"), "one\r\n\n  two \nthree\na\n");
    EXPECT_EQ(modeOf(tmp / ".hidden"), 0600u);
}

TEST(ItemChangerAttacks, ANameTheListCannotHoldIsNeverHidden) {
    ScratchFolder tmp;
    for (const char* n : {"x", "y", "x\ny", "z\r", "z"}) ASSERT_TRUE(writeFile(tmp / n, n));
    for (const char* n : {"x\ny", "z\r"}) {
        SCOPED_TRACE(n);
        Shown shown = show(tmp / n);
        MainChanges c;
        c.name = n;
        c.hidden = true;
        ChangeReport r = saveMainOf(shown, c);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.message().find("The visibility was not changed"), std::string::npos) << r.message();
        EXPECT_FALSE(FolderItem(tmp / ".hidden").exists());
        for (const char* other : {"x", "y", "z"}) EXPECT_TRUE(FolderItem(tmp / other).visible()) << other;
    }
}

TEST(ItemChanger, AnItemReplacedSinceItWasShownIsLeftAndTheSentenceAgrees) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "f", "x"));
    Shown shown = show(tmp / "f");
    // Another file under the same name.
    ASSERT_TRUE(writeFile(tmp / "g", "y"));
    ASSERT_EQ(::rename((tmp / "g").c_str(), (tmp / "f").c_str()), 0);
    AuthorizationChanges a;
    a.mode = 0600;
    const ChangeReport r = saveAuthorizationsOf(shown, a);
    EXPECT_EQ(r.message(), "The authorizations were not changed: the item is no longer the one shown.");
    EXPECT_NE(modeOf(tmp / "f"), 0600u);
    const ChangeReport m = saveMainOf(shown, unchanged(FolderItem(tmp / "f")));
    EXPECT_EQ(m.message(), "The item was not changed: the item is no longer the one shown.");
}

// ---- What a save changes is the held item, reached through its hold ----

namespace {

// The Finder information an item keeps in its extended attribute, if any.
std::optional<platform::FinderInfoBytes> attributeOf(const std::string& path) {
    platform::FinderInfoBytes fi{};
    if (::lgetxattr(path.c_str(), platform::kFinderInfoXattrName, fi.data(), fi.size()) != 32) return std::nullopt;
    return fi;
}

bool extensionHiddenIn(const std::optional<platform::FinderInfoBytes>& fi) { return ExtensionFlag::hidden(fi); }

struct XattrsOff {
    XattrsOff() { platform::setFinderInfoXattrsDisabledForTesting(true); }
    ~XattrsOff() { platform::setFinderInfoXattrsDisabledForTesting(false); }
};

}  // namespace

TEST(ItemChangerAttacks, TheExtensionFlagGoesToTheHeldItemWhenItsFolderIsSwappedForALink) {
    // With the attribute, and where the file system keeps none (the companion).
    for (const bool attributes : {true, false}) {
        SCOPED_TRACE(attributes ? "extended attribute" : "companion");
        std::optional<XattrsOff> off;
        if (!attributes) off.emplace();
        ScratchFolder tmp;
        ASSERT_EQ(::mkdir((tmp / "shown").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((tmp / "elsewhere").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(tmp / "shown/doc.txt", "shown"));
        ASSERT_TRUE(writeFile(tmp / "elsewhere/doc.txt", "never shown"));
        Shown shown = show(tmp / "shown/doc.txt");
        // After the display, the item's folder moves away and a link to
        // another folder takes its name.
        ASSERT_EQ(::rename((tmp / "shown").c_str(), (tmp / "moved").c_str()), 0);
        ASSERT_EQ(::symlink("elsewhere", (tmp / "shown").c_str()), 0);
        MainChanges c = ItemChanger::current(shown);
        c.extensionHidden = true;
        ChangeReport r = saveMainOf(shown, c);
        EXPECT_TRUE(r.ok()) << r.message();
        EXPECT_FALSE(attributeOf(tmp / "elsewhere/doc.txt"));
        EXPECT_FALSE(FolderItem(tmp / "elsewhere/._doc.txt").exists());
        if (attributes) {
            EXPECT_TRUE(extensionHiddenIn(attributeOf(tmp / "moved/doc.txt")));
        } else {
            EXPECT_TRUE(FolderItem(tmp / "moved/._doc.txt").exists());
            EXPECT_TRUE(ExtensionFlag::hidden(shown));
        }
    }
}

TEST(ItemChanger, LockAndExtensionFlagInOneSaveLockLastAndMakeNoCompanion) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "doc.txt", "x"));
    UniqueFd fd(::open((tmp / "doc.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(supportsImmutable(fd.get())) << "the scratch volume keeps no immutable attribute";
    Shown shown = show(tmp / "doc.txt");
    const MainChanges before = ItemChanger::current(shown);
    MainChanges c = before;
    c.locked = true;
    c.extensionHidden = true;
    ChangeReport r = saveMainOf(shown, c);
    EXPECT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(immutable(fd.get()));
    EXPECT_TRUE(extensionHiddenIn(attributeOf(tmp / "doc.txt")));
    EXPECT_FALSE(FolderItem(tmp / "._doc.txt").exists());

    // Locked, the item takes no other change, and nothing beside it does either.
    c = ItemChanger::current(shown);
    c.extensionHidden = false;
    r = saveMainOf(shown, c);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message().find("The extension flag was not changed: the item is locked"), std::string::npos)
        << r.message();
    EXPECT_FALSE(FolderItem(tmp / "._doc.txt").exists());
    EXPECT_TRUE(extensionHiddenIn(attributeOf(tmp / "doc.txt")));

    // Unlocked and changed in one save: the unlock comes first.
    c.locked = false;
    r = saveMainOf(shown, c);
    EXPECT_TRUE(r.ok()) << r.message();
    EXPECT_FALSE(immutable(fd.get()));
    EXPECT_FALSE(extensionHiddenIn(attributeOf(tmp / "doc.txt")));
}

TEST(ItemChanger, OnlyWhatTheUserChangedFromWhatWasShownIsWritten) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "doc.txt", "x"));
    Shown shown = show(tmp / "doc.txt");
    const MainChanges wasShown = ItemChanger::current(shown);
    // Since the display, another program hid the item and set its flag.
    ASSERT_TRUE(writeFile(tmp / ".hidden", "doc.txt\n"));
    ASSERT_EQ(ExtensionFlag::setHidden(shown, true), 0);
    // The user changed nothing but the name: the rest stays as it is now.
    MainChanges c = wasShown;
    c.name = "renamed.txt";
    ChangeReport r = ItemChanger::saveMain(shown, wasShown, c, false);
    EXPECT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(ExtensionFlag::hidden(shown));
    EXPECT_FALSE(FolderItem(tmp / "renamed.txt").visible());
}

TEST(ItemChanger, ARenameMovesTheItemsLineInTheHiddenList) {
    struct Case {
        const char* newName;
        const char* list;  // the list after the rename
    };
    const Case cases[] = {
        {"b", "one\nb\ntwo\n"}, {".b", "one\ntwo\n"},  // hidden by its name now: no line needed
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.newName);
            ScratchFolder tmp;
            ASSERT_TRUE(writeFile(tmp / "a", "a"));
            ASSERT_TRUE(writeFile(tmp / ".hidden", "one\na\ntwo\n"));
            Shown shown = show(tmp / "a");
            MainChanges c = ItemChanger::current(shown);
            ASSERT_TRUE(c.hidden);
            c.name = k.newName;
            ChangeReport r = saveMainOf(shown, c);
            EXPECT_TRUE(r.ok()) << r.message();
            EXPECT_EQ(readFile(tmp / ".hidden"), k.list);
            // A new item of the old name is not born hidden.
            ASSERT_TRUE(writeFile(tmp / "a", "new"));
            EXPECT_TRUE(FolderItem(tmp / "a").visible());
            EXPECT_FALSE(FolderItem(tmp / k.newName).visible());
        }();
    }
}

TEST(ItemChangerAttacks, ARefusedRenameSaysWhenAnotherItemKeptTheNewName) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "shown"));
    ASSERT_TRUE(writeFile(tmp / "b", "other"));
    UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Shown shown = show(tmp / "a");
    const ino_t shownIno = shownInode(shown);
    // The owner of the folder swaps the names just before the rename, and
    // fills the old name just before the wrong rename can be undone.
    platform::HeldItem::setRenameProbeForTesting([&](platform::HeldItem::RenameStep step) {
        if (step == platform::HeldItem::RenameStep::BeforeRename)
            ::renameat2(dir.get(), "a", dir.get(), "b", RENAME_EXCHANGE);
        else
            writeFile(tmp / "a", "filler");
    });
    // A new name with a tab and a byte that is no UTF-8: the message names
    // it as every place shows it.
    const std::string newName = "c\tnew\xff";
    MainChanges c = ItemChanger::current(shown);
    c.name = newName;
    ChangeReport r = saveMainOf(shown, c);
    platform::HeldItem::setRenameProbeForTesting(nullptr);
    ASSERT_FALSE(r.ok());
    struct stat at {};
    ASSERT_EQ(::fstatat(dir.get(), newName.c_str(), &at, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_NE(at.st_ino, shownIno);
    EXPECT_EQ(readFile(tmp / newName), "other");
    EXPECT_NE(r.message().find("now bears the name \"c\\tnew\\xFF\""), std::string::npos) << r.message();
    EXPECT_EQ(readFile(tmp / "b"), "shown");
}

TEST(ItemChangerAttacks, AConcurrentWriterOfTheHiddenListLosesNoLine) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "item", "x"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "first\n"));
    constexpr int kLines = 20000;
    // Another program appends to the list, a line a write as shells do.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string list = tmp / ".hidden";
        for (int i = 0; i < kLines; ++i) {
            const platform::UniqueFd fd(::open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            if (!fd) ::_exit(3);
            const std::string line = "line-" + std::to_string(i) + "\n";
            if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
            // About as fast as a script's loop: it outlasts many saves.
            if (i % 16 == 0) ::usleep(1000);
        }
        ::_exit(0);
    }
    Shown shown = show(tmp / "item");
    int saves = 0, refused = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        MainChanges c = ItemChanger::current(shown);
        c.hidden = !c.hidden;
        const ChangeReport r = saveMainOf(shown, c);
        if (!r.ok()) {
            ++refused;
            ADD_FAILURE() << r.message();
        }
        ++saves;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HiddenListCarrier::waitUntilCarried();
    EXPECT_GE(saves, 5);
    EXPECT_EQ(refused, 0);
    const std::vector<std::string> names = platform::folderItemDetail::hiddenNames(
        UniqueFd(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).get());
    int lost = 0;
    for (int i = 0; i < kLines; ++i)
        if (!std::binary_search(names.begin(), names.end(), "line-" + std::to_string(i))) ++lost;
    EXPECT_EQ(lost, 0) << "of " << kLines << " lines, after " << saves << " saves";
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string("first")));
}

// Another program opens the list once and keeps appending to it (a shell
// loop whose output goes to ">> .hidden") while the panel hides items and
// shows them again: every line it wrote is in the list at the end, and each
// item is listed as its last save left it.
TEST(ItemChangerAttacks, AWriterThatKeepsTheListOpenLosesNoLine) {
    ScratchFolder tmp;
    constexpr int kItems = 4, kRounds = 2;
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(writeFile(tmp / ("item-" + std::to_string(i)), "x"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "first\n"));
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    UniqueFd stopRead(toChild[0]), stopWrite(toChild[1]);
    ASSERT_EQ(::pipe(fromChild), 0);
    UniqueFd toldRead(fromChild[0]), toldWrite(fromChild[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        stopWrite.reset();
        toldRead.reset();
        const UniqueFd fd(::open((tmp / ".hidden").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (!fd || ::write(toldWrite.get(), "o", 1) != 1) ::_exit(3);
        // Writes until the test closes its end of the pipe, then tells how
        // many lines it wrote.
        int n = 0;
        for (struct pollfd stop{stopRead.get(), POLLIN, 0}; ::poll(&stop, 1, 0) == 0; ++n) {
            const std::string line = "kept-" + std::to_string(n) + "\n";
            if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
            if (n % 8 == 0) ::usleep(500);
        }
        if (::write(toldWrite.get(), &n, sizeof n) != sizeof n) ::_exit(5);
        ::_exit(0);
    }
    stopRead.reset();
    toldWrite.reset();
    char c;
    ASSERT_EQ(::read(toldRead.get(), &c, 1), 1) << "the writer has the list open";
    std::vector<Shown> shown;
    for (int i = 0; i < kItems; ++i) shown.push_back(show(tmp / ("item-" + std::to_string(i))));
    std::vector<bool> hidden(kItems, false);
    for (int save = 0; save < 2 * kItems * kRounds; ++save) {
        const size_t k = static_cast<size_t>(save % kItems);
        MainChanges m = ItemChanger::current(shown[k]);
        m.hidden = !hidden[k];
        const ChangeReport r = saveMainOf(shown[k], m);
        EXPECT_TRUE(r.ok()) << r.message();
        hidden[k] = m.hidden;
    }
    stopWrite.reset();
    int lines = 0, status = 0;
    ASSERT_EQ(::read(toldRead.get(), &lines, sizeof lines), static_cast<ssize_t>(sizeof lines));
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The writer is done: what it wrote into replaced lists is carried now.
    HiddenListCarrier::waitUntilCarried();
    const std::vector<std::string> names = platform::folderItemDetail::hiddenNames(
        UniqueFd(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).get());
    auto listed = [&names](const std::string& n) { return std::binary_search(names.begin(), names.end(), n); };
    int lost = 0;
    for (int i = 0; i < lines; ++i)
        if (!listed("kept-" + std::to_string(i))) ++lost;
    EXPECT_GT(lines, 0);
    EXPECT_EQ(lost, 0) << "of " << lines << " lines";
    EXPECT_TRUE(listed("first"));
    for (int i = 0; i < kItems; ++i)
        EXPECT_EQ(listed("item-" + std::to_string(i)), hidden[static_cast<size_t>(i)]) << i;
}

// A new list takes the name only once its lines are on the disk: a power cut
// on a file system that does not order data before a rename must find the
// old list or the new one, never the name on a file whose lines never came.
// The folder is synced after the name changed. Seen in the order of the
// calls the change makes.
TEST(ItemChanger, ANewListReachesTheDiskBeforeItTakesTheName) {
    struct Case {
        const char* what;
        const char* listBefore;  // null: the folder has none
        std::function<HiddenList::Result(int)> change;
        const char* listAfter;
    } const cases[] = {
        {"hiding, the list made", nullptr, [](int fd) { return HiddenList::add(fd, "item"); }, "item\n"},
        {"showing again, the list replaced", "first\nitem\n",
         [](int fd) { return HiddenList::replaceLine(fd, "item", std::nullopt); }, "first\n"},
        {"renaming, the list replaced", "first\nitem\n",
         [](int fd) { return HiddenList::replaceLine(fd, "item", std::string("renamed")); }, "first\nrenamed\n"},
    };
    // Also on a USB disk (exFAT through FUSE), where the new list is a
    // named temporary moved onto the name.
    testsupport::ExfatMount usb;
    if (!usb.mounted()) std::cout << "[ SKIPPED  ] exFAT: " << usb.why() << "\n";
    for (const std::string& base : {std::filesystem::temp_directory_path().string(), usb.path()}) {
        if (base == usb.path() && !usb.mounted()) continue;
        for (const Case& k : cases) {
            [&] {
                SCOPED_TRACE(std::string(k.what) + " in " + base);
                ScratchFolder tmp("list", base);
                if (k.listBefore) {
                    ASSERT_TRUE(writeFile(tmp / ".hidden", k.listBefore, 0644));
                }
                const UniqueFd folder(::open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                diskCalls.start();
                EXPECT_EQ(changeList(k.change(folder.get())), 0);
                const std::vector<DiskCall> calls = diskCalls.stop();
                EXPECT_EQ(readFile(tmp / ".hidden"), k.listAfter);
                struct stat list {
                }, dir{};
                ASSERT_EQ(::stat((tmp / ".hidden").c_str(), &list), 0);
                ASSERT_EQ(::stat(tmp.path().c_str(), &dir), 0);
                auto first = [&calls](DiskCall::Kind kind, ino_t ino) {
                    for (size_t i = 0; i < calls.size(); ++i)
                        if (calls[i].kind == kind && calls[i].inode == ino) return static_cast<long>(i);
                    return -1L;
                };
                auto last = [&calls](DiskCall::Kind kind, ino_t ino) {
                    for (size_t i = calls.size(); i-- > 0;)
                        if (calls[i].kind == kind && calls[i].inode == ino) return static_cast<long>(i);
                    return -1L;
                };
                const long synced = first(DiskCall::Sync, list.st_ino), named = first(DiskCall::Name, list.st_ino);
                ASSERT_GE(named, 0) << "the new list was never named";
                EXPECT_GE(synced, 0) << "the new list was never synced";
                EXPECT_LT(synced, named) << "the new list was named before its lines reached the disk";
                EXPECT_GT(last(DiskCall::Sync, dir.st_ino), last(DiskCall::Name, list.st_ino))
                    << "the folder was not synced after the list took the name";
            }();
        }
    }
}

// What a writer that keeps the list open left in it once every save is done:
// how many of its lines are missing, and how many are there more than once.
// The writer's lines "kept-0" to "kept-<written - 1>" as the list holds
// them: how many are missing, how many stand more than once.
void countKeptLines(const std::string& text, int written, int& lost, int& doubled) {
    std::map<std::string, int> seen;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        ++seen[text.substr(at, end - at)];
        at = end + 1;
    }
    for (int i = 0; i < written; ++i) {
        const int n = seen["kept-" + std::to_string(i)];
        lost += n == 0;
        doubled += n > 1;
    }
}

struct WriterTally {
    int written = 0, lost = 0, doubled = 0, saves = 0, refused = 0;
};

// How the saving process stands towards leases on a list of another user's.
enum class Leases {
    Granted,          // root with every capability
    WithoutCapLease,  // root without CAP_LEASE: the list is not its own
    Untellable,       // neither CAP_LEASE nor CAP_SETUID: no lease can be had
};

// Drops capabilities from the calling thread's sets (and so from the
// threads it starts).
bool dropCapabilities(std::initializer_list<int> caps) {
    struct {
        std::uint32_t version;
        int pid;
    } header{0x20080522 /* _LINUX_CAPABILITY_VERSION_3 */, 0};
    struct {
        std::uint32_t effective, permitted, inheritable;
    } data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : caps) {
        const std::uint32_t bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Puts the calling thread where `leases` says, by the capabilities it drops.
bool standAs(Leases leases) {
    switch (leases) {
    case Leases::Granted: return true;
    case Leases::WithoutCapLease: return dropCapabilities({28 /* CAP_LEASE */});
    case Leases::Untellable: return dropCapabilities({28, 7 /* CAP_SETUID */});
    }
    return false;
}

// A count of the saves made, shared by the forked saver and writer: a
// writer paced by the clock alone could be done before a loaded machine
// made a single save, and the case would check nothing.
class SharedSaveCount {
public:
    SharedSaveCount()
        : count_(static_cast<std::atomic<int>*>(
              ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
        if (count_ == MAP_FAILED) count_ = nullptr;
        if (count_) new (count_) std::atomic<int>(0);
    }
    ~SharedSaveCount() {
        if (count_) ::munmap(count_, sizeof(std::atomic<int>));
    }
    SharedSaveCount(const SharedSaveCount&) = delete;
    SharedSaveCount& operator=(const SharedSaveCount&) = delete;
    explicit operator bool() const { return count_ != nullptr; }
    void add() { count_->fetch_add(1); }
    // In the writer: waits until the saver has made `n` saves, or has died.
    bool waitFor(int n, pid_t saver) const {
        while (count_->load() < n) {
            if (::kill(saver, 0) != 0) return false;
            ::usleep(5000);
        }
        return true;
    }

private:
    std::atomic<int>* count_;
};

// In a child (so that capabilities can be dropped for it alone): another
// program opens the list once and appends `lines` lines, one every `pause`,
// while the panel hides items and shows them again, a save every
// `savePause`; its last line waits for `minSaves` saves. Counts what became
// of the writer's lines once it is done and what it wrote was carried.
WriterTally writeWhileTogglingVisibility(const ScratchFolder& tmp, Leases leases, int lines,
                                         std::chrono::microseconds pause, std::chrono::microseconds savePause,
                                         int minSaves) {
    int told[2];
    SharedSaveCount saves;
    if (!saves || ::pipe(told) != 0) return {};
    const pid_t saver = ::fork();
    if (saver == 0) {
        ::close(told[0]);
        WriterTally t;
        if (!standAs(leases)) ::_exit(80);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const UniqueFd fd(::open((tmp / ".hidden").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            for (int i = 0; fd && i < lines; ++i) {
                ::usleep(static_cast<useconds_t>(pause.count()));
                if (i == lines - 1 && !saves.waitFor(minSaves, ::getppid())) ::_exit(5);
                const std::string line = "kept-" + std::to_string(i) + "\n";
                if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
            }
            ::_exit(fd ? 0 : 3);
        }
        constexpr int kItems = 4;
        std::vector<Shown> shown;
        for (int i = 0; i < kItems; ++i) shown.push_back(show(tmp / ("item-" + std::to_string(i))));
        int status = 0;
        while (::waitpid(writer, &status, WNOHANG) == 0) {
            Shown& s = shown[static_cast<size_t>(t.saves % kItems)];
            MainChanges c = ItemChanger::current(s);
            c.hidden = !c.hidden;
            t.refused += !saveMainOf(s, c).ok();
            ++t.saves;
            saves.add();
            ::usleep(static_cast<useconds_t>(savePause.count()));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ::_exit(82);
        HiddenListCarrier::waitUntilCarried();
        const std::string text = readFile(tmp / ".hidden");
        t.written = lines;
        countKeptLines(text, t.written, t.lost, t.doubled);
        if (::write(told[1], &t, sizeof t) != sizeof t) ::_exit(83);
        ::_exit(0);
    }
    ::close(told[1]);
    WriterTally t;
    t.written = -1;
    if (saver < 0 || ::read(told[0], &t, sizeof t) != sizeof t) t.written = -1;
    ::close(told[0]);
    int status = 0;
    ::waitpid(saver, &status, 0);
    return t;
}

// Another program keeps the list open and appends to it while the user
// hides items and shows them again: each line it wrote is there once, never
// lost and never twice. Where the saver can take no lease on a list of
// another user's, it can't tell whether a program still writes a replaced
// list, and must go on carrying its lines however long that program pauses.
TEST(ItemChangerAttacks, EachLineAWriterKeepingTheListOpenWroteIsThereOnce) {
    using std::chrono::microseconds;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop capabilities and own the list as another user";
    struct Case {
        const char* what;
        Leases leases;
        int lines;
        microseconds pause, savePause;
    } const cases[] = {
        {"a fast writer, leases granted", Leases::Granted, 3000, microseconds(300), microseconds(0)},
        {"a slow writer, leases granted", Leases::Granted, 4, microseconds(1500000), microseconds(20000)},
        {"a slow writer, without CAP_LEASE", Leases::WithoutCapLease, 4, microseconds(1500000), microseconds(20000)},
        {"a slow writer, no lease to be had", Leases::Untellable, 4, microseconds(1500000), microseconds(40000)},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            ScratchFolder tmp;
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(writeFile(tmp / ("item-" + std::to_string(i)), "x"));
            ASSERT_TRUE(writeFile(tmp / ".hidden", "first\n", 0644));
            // The list is another user's: a lease on it needs CAP_LEASE.
            ASSERT_EQ(::chown((tmp / ".hidden").c_str(), 4343, 4343), 0);
            const WriterTally t = writeWhileTogglingVisibility(tmp, k.leases, k.lines, k.pause, k.savePause, 10);
            ASSERT_EQ(t.written, k.lines) << "the saving child failed";
            EXPECT_GE(t.saves, 10);
            EXPECT_EQ(t.refused, 0);
            EXPECT_EQ(t.lost, 0) << "of " << t.written << " lines, across " << t.saves << " saves";
            EXPECT_EQ(t.doubled, 0) << "of " << t.written << " lines, across " << t.saves << " saves";
        }();
    }
}

// What became of a writer's lines when the program ended while the writer
// kept the list open, and what the program said at its end.
struct EndTally {
    int written = 0, lost = 0, doubled = 0, saves = 0, refused = 0;
    bool said = false;  // the folder was named as the program ended
};

// In a child (so that capabilities can be dropped for it alone): another
// program opens the list once and appends `before` lines, one every 50 ms,
// while the panel hides an item and shows it again (each showing replaces
// the list); then the program ends (the carrier lets go). With
// `closesFirst` the writer closes the list before that, else it appends
// `after` more lines once the program has ended. The writer's last line
// before the end waits for `minSaves` saves.
EndTally writeAcrossTheProgramsEnd(const ScratchFolder& tmp, Leases leases, bool closesFirst, int before, int after,
                                   int minSaves) {
    int told[2], toWriter[2], fromWriter[2];
    SharedSaveCount saves;
    if (!saves || ::pipe(told) != 0 || ::pipe(toWriter) != 0 || ::pipe(fromWriter) != 0) return {};
    const pid_t saver = ::fork();
    if (saver == 0) {
        ::close(told[0]);
        EndTally t;
        if (!standAs(leases)) ::_exit(80);
        const pid_t writer = ::fork();
        if (writer == 0) {
            UniqueFd fd(::open((tmp / ".hidden").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            auto line = [&fd](int i) {
                const std::string l = "kept-" + std::to_string(i) + "\n";
                return ::write(fd.get(), l.data(), l.size()) == static_cast<ssize_t>(l.size());
            };
            for (int i = 0; fd && i < before; ++i) {
                ::usleep(50000);
                if (i == before - 1 && !saves.waitFor(minSaves, ::getppid())) ::_exit(7);
                if (!line(i)) ::_exit(4);
            }
            if (closesFirst) fd.reset();
            char c = 'w';
            // Told it wrote its first lines; then waits for the program's end.
            if (::write(fromWriter[1], &c, 1) != 1 || ::read(toWriter[0], &c, 1) != 1) ::_exit(5);
            for (int i = before; fd && i < before + after; ++i)
                if (!line(i)) ::_exit(6);
            ::_exit(0);
        }
        const std::string item = "item-0";
        Shown shown = show(tmp / item);
        for (struct pollfd done{fromWriter[0], POLLIN, 0}; ::poll(&done, 1, 0) == 0;) {
            MainChanges c = ItemChanger::current(shown);
            c.hidden = !c.hidden;
            t.refused += !saveMainOf(shown, c).ok();
            ++t.saves;
            saves.add();
            ::usleep(20000);
        }
        char c = 0;
        if (::read(fromWriter[0], &c, 1) != 1) ::_exit(82);
        // The program ends: what it says then names the folders whose lines
        // may go on being written where they reach no list.
        const std::vector<std::string> folders = HiddenListCarrier::letGo();
        t.said = std::find(folders.begin(), folders.end(), tmp.path()) != folders.end();
        int status = 0;
        if (::write(toWriter[1], &c, 1) != 1 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            ::_exit(83);
        const std::string text = readFile(tmp / ".hidden");
        t.written = before + (closesFirst ? 0 : after);
        countKeptLines(text, t.written, t.lost, t.doubled);
        if (::write(told[1], &t, sizeof t) != sizeof t) ::_exit(84);
        ::_exit(0);
    }
    ::close(told[1]);
    EndTally t;
    t.written = -1;
    if (saver < 0 || ::read(told[0], &t, sizeof t) != sizeof t) t.written = -1;
    for (int fd : {told[0], toWriter[0], toWriter[1], fromWriter[0], fromWriter[1]}) ::close(fd);
    int status = 0;
    ::waitpid(saver, &status, 0);
    return t;
}

// A writer keeps the list open across the program's end, with and without a
// lease to tell it: a line it writes after the program ended reaches no list
// (the list it holds was replaced), and the program said so as it ended,
// naming the folder. A writer that closed the list before loses nothing and
// is not warned about.
TEST(ItemChangerAttacks, ALineWrittenAfterTheProgramEndedIsNeverLostWithoutAWord) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop capabilities and own the list as another user";
    struct Case {
        const char* what;
        Leases leases;
        bool closesFirst;
    } const cases[] = {
        {"still open at the end, leases granted", Leases::Granted, false},
        {"still open at the end, without CAP_LEASE", Leases::WithoutCapLease, false},
        {"still open at the end, no lease to be had", Leases::Untellable, false},
        {"closed before the end, leases granted", Leases::Granted, true},
        {"closed before the end, no lease to be had", Leases::Untellable, true},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            ScratchFolder tmp;
            ASSERT_TRUE(writeFile(tmp / "item-0", "x"));
            ASSERT_TRUE(writeFile(tmp / ".hidden", "first\n", 0644));
            // The list is another user's: a lease on it needs CAP_LEASE.
            ASSERT_EQ(::chown((tmp / ".hidden").c_str(), 4343, 4343), 0);
            const EndTally t = writeAcrossTheProgramsEnd(tmp, k.leases, k.closesFirst, 8, 5, 4);
            ASSERT_GE(t.written, 0) << "the saving child failed";
            EXPECT_GE(t.saves, 4);
            EXPECT_EQ(t.refused, 0);
            EXPECT_EQ(t.doubled, 0);
            EXPECT_TRUE(t.lost == 0 || t.said) << t.lost << " of " << t.written << " lines lost without a word";
            if (k.closesFirst) {
                EXPECT_EQ(t.lost, 0) << "of " << t.written << " lines";
                EXPECT_FALSE(t.said) << "a writer that closed the list was warned about";
            } else {
                EXPECT_TRUE(t.said)
                    << "the program ended with a writer still holding a replaced list, and said nothing";
            }
        }();
    }
}

// Another program holds the list open and is halfway through writing a
// line (its bytes so far end the list) as the list is replaced: the line
// ends up whole in the new list, split neither by the line the save adds
// nor by where the save cut.
TEST(ItemChangerAttacks, ALineHalfWrittenAsTheListIsReplacedStaysWhole) {
    struct Case {
        const char* what;
        const char* newName;  // the item renamed, or shown again when null
        const char* itemLine;
    };
    for (const Case k : {Case{"shown again", nullptr, nullptr}, Case{"renamed", "renamed", "renamed"}}) {
        [&] {
            SCOPED_TRACE(k.what);
            ScratchFolder tmp;
            ASSERT_TRUE(writeFile(tmp / "item", "x"));
            ASSERT_TRUE(writeFile(tmp / ".hidden", "first\nitem\n"));
            UniqueFd writer(::open((tmp / ".hidden").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            ASSERT_TRUE(writer);
            ASSERT_EQ(::write(writer.get(), "half-", 5), 5);
            Shown shown = show(tmp / "item");
            MainChanges c = ItemChanger::current(shown);
            if (k.newName) c.name = k.newName;
            else
                c.hidden = false;
            const ChangeReport r = saveMainOf(shown, c);
            EXPECT_TRUE(r.ok()) << r.message();
            ASSERT_EQ(::write(writer.get(), "written\n", 8), 8);
            writer.reset();
            HiddenListCarrier::waitUntilCarried();
            const std::vector<std::string> names = platform::folderItemDetail::hiddenNames(
                UniqueFd(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).get());
            std::vector<std::string> expected{"first", "half-written"};
            if (k.itemLine) expected.push_back(k.itemLine);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected) << readFile(tmp / ".hidden");
        }();
    }
}

// The list has another name too (a hard link to a file elsewhere): hiding
// an item never appends through it, so the other file keeps its bytes, and
// the folder gets a list of its own.
TEST(ItemChangerAttacks, HidingNeverWritesThroughAListWithAnotherName) {
    ScratchFolder tmp;
    ASSERT_EQ(::mkdir((tmp / "shown").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "shown/item", "x"));
    ASSERT_TRUE(writeFile(tmp / "elsewhere", "kept\n", 0644));
    ASSERT_EQ(::link((tmp / "elsewhere").c_str(), (tmp / "shown/.hidden").c_str()), 0);
    Shown shown = show(tmp / "shown/item");
    MainChanges c = ItemChanger::current(shown);
    c.hidden = true;
    const ChangeReport r = saveMainOf(shown, c);
    EXPECT_TRUE(r.ok()) << r.message();
    HiddenListCarrier::waitUntilCarried();
    EXPECT_EQ(readFile(tmp / "elsewhere"), "kept\n");
    EXPECT_EQ(readFile(tmp / "shown/.hidden"), "kept\nitem\n");
}

TEST(ItemChanger, EachRefusalNamesItsOwnCause) {
    ScratchFolder tmp;
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0644), 0);
    {
        Shown shown = show(tmp / "pipe");
        MainChanges c = ItemChanger::current(shown);
        c.locked = true;
        EXPECT_EQ(saveMainOf(shown, c).message(), "The lock was not changed: only files and folders can be locked.");
    }
    // A folder the user may not search: the item cannot be held at all.
    ASSERT_EQ(::mkdir((tmp / "closed").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(tmp / "closed/f", "x"));
    ASSERT_EQ(::chmod((tmp / "closed").c_str(), 0600), 0);
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        Shown shown = show(tmp / "closed/f");
        MainChanges c;
        c.name = "g";
        const std::string m = ItemChanger::saveMain(shown, MainChanges{}, c, false).message();
        EXPECT_EQ(m.find("no longer the one shown"), std::string::npos) << m;
        EXPECT_NE(m.find("authorizations"), std::string::npos) << m;
    }
    ASSERT_EQ(::chmod((tmp / "closed").c_str(), 0700), 0);
    // A folder that may not be written: the rename is refused by the folder.
    ASSERT_EQ(::mkdir((tmp / "ro").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "ro/f", "x", 0666));
    ASSERT_EQ(::chmod((tmp / "ro").c_str(), 0555), 0);
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        Shown shown = show(tmp / "ro/f");
        MainChanges c = ItemChanger::current(shown);
        c.name = "g";
        EXPECT_EQ(saveMainOf(shown, c).message(),
                  "The name was not changed: you have not authorizations to change the folder that holds this item.");
    }
    ASSERT_EQ(::chmod((tmp / "ro").c_str(), 0755), 0);
}

TEST(ItemChanger, ASaveAfterTheVolumeWasUnmountedLazilySaysSo) {
    ScratchFolder tmp;
    ASSERT_EQ(::mkdir((tmp / "mnt").c_str(), 0755), 0);
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        if (::mount("scratch", (tmp / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("setup: tmpfs: ") + std::strerror(errno);
        if (!writeFile(tmp / "mnt/f", "x", 0644)) return "setup: file";
        Shown shown = show(tmp / "mnt/f");
        // The volume leaves the tree while the panel still holds the file.
        if (::umount2((tmp / "mnt").c_str(), MNT_DETACH) != 0)
            return std::string("setup: umount: ") + std::strerror(errno);
        AuthorizationChanges a;
        a.mode = 0600;
        std::string out = saveAuthorizationsOf(shown, a).message() + "|";
        MainChanges c = ItemChanger::current(shown);
        c.name = "g";
        out += saveMainOf(shown, c).message() + "|";
        struct stat st {};
        shown.status(st);
        out += std::to_string(st.st_mode & 07777);
        return out;
    });
    if (answer.rfind("setup:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer,
              "The authorizations were not changed: the volume that holds the item is no longer mounted.|"
              "The item was not changed: the volume that holds the item is no longer mounted.|420");
}

// Another program reads the list through a name of its own for the file (a
// hard link) while the panel saves: its opening of the old list just as the
// panel looks at that list after replacing it must not end the program that
// shows the panel.
TEST(ItemChangerAttacks, AReaderOfTheOldListLeavesTheSavingProgramRunning) {
    ScratchFolder tmp;
    ASSERT_EQ(::mkdir((tmp / "shown").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "shown/item", "x"));
    ASSERT_TRUE(writeFile(tmp / "shown/.hidden", "first\n"));
    const std::string list = tmp / "shown/.hidden", alias = tmp / "alias";
    int ask[2], told[2];
    ASSERT_EQ(::pipe(ask), 0);
    platform::UniqueFd askRead(ask[0]), askWrite(ask[1]);
    ASSERT_EQ(::pipe(told), 0);
    platform::UniqueFd toldRead(told[0]), toldWrite(told[1]);
    // The saves run in a program of their own, one a request, so that its
    // end can be seen.
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        askWrite.reset();
        toldRead.reset();
        Shown shown = show(tmp / "shown/item");
        char c;
        while (::read(askRead.get(), &c, 1) == 1) {
            MainChanges m = ItemChanger::current(shown);
            m.hidden = !m.hidden;
            c = saveMainOf(shown, m).ok() ? 'y' : 'n';
            if (::write(toldWrite.get(), &c, 1) != 1) break;
        }
        ::_exit(0);
    }
    askRead.reset();
    toldWrite.reset();
    std::atomic<bool> stop{false};
    // The reader opens whatever list the alias names, again and again, as a
    // program polling the file would.
    std::thread reader([&] {
        while (!stop) {
            const platform::UniqueFd opened(::open(alias.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
    });
    int saved = 0;
    for (int i = 0; i < 40; ++i) {
        // The alias names the list this save will replace.
        ::unlink(alias.c_str());
        ASSERT_EQ(::link(list.c_str(), alias.c_str()), 0);
        char c = 's';
        if (::write(askWrite.get(), &c, 1) != 1 || ::read(toldRead.get(), &c, 1) != 1) break;
        EXPECT_EQ(c, 'y');
        ++saved;
    }
    stop = true;
    reader.join();
    askWrite.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    toldRead.reset();
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << " after " << saved << " saves";
    EXPECT_EQ(saved, 40);
}

// What only files and folders take, asked of a FIFO or a symbolic link: the
// refusal names the kind of the item, not the volume, which takes it well.
TEST(ItemChanger, WhatAnItemOfItsKindCannotTakeIsRefusedForItsKind) {
    ScratchFolder tmp;
    ASSERT_EQ(::mkfifo((tmp / "pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("elsewhere.txt", (tmp / "link.txt").c_str()), 0);
    struct Case {
        const char* name;
        bool extension;  // else the permissions
        const char* message;
    } cases[] = {
        {"pipe.txt", true, "The extension flag was not changed: only files and folders have one."},
        {"link.txt", true, "The extension flag was not changed: only files and folders have one."},
        {"link.txt", false,
         "The permissions were not changed: a symbolic link has no permissions of its own; those of the item it "
         "leads to apply."},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(std::string(k.name) + (k.extension ? " extension" : " permissions"));
            Shown shown = show(tmp / k.name);
            ASSERT_TRUE(shown.valid());
            if (k.extension) {
                MainChanges c = ItemChanger::current(shown);
                c.extensionHidden = !c.extensionHidden;
                EXPECT_EQ(saveMainOf(shown, c).message(), k.message);
            } else {
                AuthorizationChanges a;
                a.mode = 0700;
                EXPECT_EQ(saveAuthorizationsOf(shown, a).message(), k.message);
            }
        }();
    }
}

// The program is killed (kill -9) at any moment of a visibility save of a
// long list: the folder then holds the old list or the new one, whole, and
// nothing else of the save's.
TEST(ItemChangerAttacks, AKilledSaveLeavesTheOldListOrTheNewAndNothingElse) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "item", "x"));
    std::string old;
    for (int i = 0; old.size() < (512u << 10); ++i) old += "someone else's line " + std::to_string(i) + "\n";
    const std::string with = old + "item\n";
    unsigned seed = 29;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(writeFile(tmp / ".hidden", round % 2 ? with : old, 0644));
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        platform::UniqueFd doneRead(done[0]), doneWrite(done[1]);
        const auto started = std::chrono::steady_clock::now();
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            doneRead.reset();
            Shown shown = show(tmp / "item");
            for (;;) {
                MainChanges c = ItemChanger::current(shown);
                c.hidden = !c.hidden;
                (void)saveMainOf(shown, c);
                if (::write(doneWrite.get(), "s", 1) != 1) ::_exit(1);
            }
        }
        doneWrite.reset();
        // Once a first save is done, however long it took on this machine,
        // the kill falls at any moment of the next ones.
        char c;
        ASSERT_EQ(::read(doneRead.get(), &c, 1), 1);
        const auto first =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        ::usleep(static_cast<useconds_t>(::rand_r(&seed) % (2 * first.count() + 1)));
        ::kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        doneRead.reset();
        const std::string now = readFile(tmp / ".hidden");
        EXPECT_TRUE(now == old || now == with) << "a list of " << now.size() << " bytes";
        auto leftovers = [&tmp] {
            std::vector<std::string> left;
            for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
                if (e.path().filename() != "item" && e.path().filename() != ".hidden")
                    left.push_back(e.path().filename());
            return left;
        };
        // A kill between the replacement's steps may leave a hidden file
        // of the list's beside it, never anything else; the user's next
        // change of the list, whichever it is, removes it.
        for (const std::string& name : leftovers()) EXPECT_EQ(name.rfind("..hidden.", 0), 0u) << name;
        if (!leftovers().empty()) {
            Shown shown = show(tmp / "item");
            MainChanges c = ItemChanger::current(shown);
            c.hidden = !c.hidden;
            const ChangeReport r = saveMainOf(shown, c);
            EXPECT_TRUE(r.ok()) << r.message();
        }
        const std::vector<std::string> left = leftovers();
        EXPECT_TRUE(left.empty()) << left.front();
        for (const auto& name : left) ::unlink((tmp / name).c_str());
    }
}

// The list belongs to another user, and the one saving may not give a file
// away (no privilege to change owners): the list is left that user's, as it
// is, rather than replaced by a list of the saver's own.
TEST(ItemChangerAttacks, AListOfAnotherOwnerIsNeverTakenOver) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "item", "x"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "theirs\n", 0644));
    ASSERT_EQ(::chown((tmp / ".hidden").c_str(), 65534, 65534), 0);
    ChangeReport r;
    {
        PermissionsBind bind({CAP_CHOWN});
        ASSERT_TRUE(bind.active());
        Shown shown = show(tmp / "item");
        MainChanges c = ItemChanger::current(shown);
        c.hidden = true;
        r = saveMainOf(shown, c);
    }
    struct stat st {};
    ASSERT_EQ(::lstat((tmp / ".hidden").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(readFile(tmp / ".hidden"), "theirs\n");
    EXPECT_EQ(r.message(),
              "The visibility was not changed: the folder's list of hidden items (\".hidden\") belongs to another "
              "user, and would become yours.");
}

// Another program (a file manager hiding an item) replaces the list whole
// at the very moment a save replaces it too, between the save's last look
// and its rename: the other program's list is never thrown away; the save's
// change is made to it instead.
TEST(ItemChangerAttacks, AListReplacedByAnotherProgramAtTheLastMomentKeepsItsLines) {
    int acted = 0;
    for (const long call : {long(SYS_renameat), long(SYS_renameat2)}) {
        SCOPED_TRACE(call == SYS_renameat ? "renameat" : "renameat2");
        ScratchFolder tmp;
        ASSERT_TRUE(writeFile(tmp / "item", "x"));
        ASSERT_TRUE(writeFile(tmp / ".hidden", "first\nitem\n", 0644));
        const UniqueFd folder(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::atomic<bool> replaced{false};
        const std::string said = testsupport::killAtSyscall(
            call,
            [&](int, const seccomp_data& d) {
                // Acts once, as the list is about to be renamed onto.
                if (replaced || std::string(reinterpret_cast<const char*>(d.args[3])) != ".hidden")
                    return testsupport::AtCall::GoOn;
                replaced = writeFile(tmp / "theirs.tmp", "first\nitem\nother\n", 0644) &&
                           ::rename((tmp / "theirs.tmp").c_str(), (tmp / ".hidden").c_str()) == 0;
                return testsupport::AtCall::GoOn;
            },
            [&] {
                const int e = changeList(HiddenList::replaceLine(folder.get(), "item", std::nullopt));
                HiddenListCarrier::waitUntilCarried();
                return e == 0 ? (replaced ? 0 : 2) : 1;
            });
        if (said == "exited 2") continue;  // the save never renamed with this call
        ASSERT_EQ(said, "exited 0");
        ++acted;
        EXPECT_EQ(readFile(tmp / ".hidden"), "first\nother\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 2) << "item and .hidden only";
    }
    EXPECT_GT(acted, 0) << "the list was never renamed onto: nothing was tried";
}

// A save killed at each step of the list's replacement leaves the old list
// or the new one at the name, and at most a hidden file of the list's
// beside it, which the user's next change of the list removes, whichever
// change it is.
TEST(ItemChangerAttacks, WhatAKilledReplacementOfTheListLeavesGoesWithTheNextChange) {
    struct Case {
        const char* step;
        long syscallNumber;
        int call;
        const char* list;  // at the name after the kill
    } const cases[] = {
        {"named, not yet exchanged", SYS_renameat2, 1, "first\nitem\n"},
        {"exchanged, the old list not yet moved away", SYS_renameat2, 2, "first\n"},
        {"exchanged, the old list moved away, not yet removed", SYS_unlinkat, 1, "first\n"},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.step);
            ScratchFolder tmp;
            const UniqueFd folder(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_NO_FATAL_FAILURE(killShowingItemAgain(tmp, true, folder.get(), k.syscallNumber, k.call));
            EXPECT_EQ(readFile(tmp / ".hidden"), k.list);
            ASSERT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 4) << "the kill left a file";
            Shown shown = show(tmp / "other");
            MainChanges c = ItemChanger::current(shown);
            c.hidden = true;
            const ChangeReport r = saveMainOf(shown, c);
            EXPECT_TRUE(r.ok()) << r.message();
            EXPECT_EQ(readFile(tmp / ".hidden"), std::string(k.list) + "other\n");
            std::set<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.insert(e.path().filename());
            EXPECT_EQ(names, (std::set<std::string>{".hidden", "item", "other"}));
        }();
    }
}

// Root's rewrite of a folder's list, in a shared folder with the sticky bit,
// killed once the new list took the name and before the old one was gone;
// another user then plants a file of his at the hidden name the list's
// writers used first. Root's next hide never puts the planted file at the
// name nor removes root's new list, and the planted file stays his.
TEST(ItemChangerAttacks, AFilePlantedBesideAKilledRewriteOfRootsListNeverTakesItsName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root and another user";
    constexpr uid_t kPlanter = 4242;
    struct Kill {
        const char* step;
        long syscallNumber;
        int call;
    } const kills[] = {
        {"the old list moved away, not yet removed", SYS_unlinkat, 1},
        {"exchanged, the old list not yet moved away", SYS_renameat2, 2},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.step);
        ScratchFolder tmp;
        ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
        const UniqueFd folder(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_NO_FATAL_FAILURE(killShowingItemAgain(tmp, true, folder.get(), k.syscallNumber, k.call));
        ASSERT_EQ(readFile(tmp / ".hidden"), "first\n");
        // At the hidden name older writers used first, and at the one the
        // writers use first now, which he saw.
        const std::string planted = tmp / "..hidden.0.tmp";
        const std::string seen = tmp / platform::OwnTemporaries::nameFor(folder.get(), ".hidden", 0);
        // The one he saw is free once the old list was moved away from it.
        struct stat taken {};
        const bool seenFree = ::lstat(seen.c_str(), &taken) != 0;
        ASSERT_TRUE(testsupport::asUser(kPlanter, [&] {
            for (const std::string& p : {planted, seen}) {
                if (p == seen && !seenFree) continue;
                const UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
                if (!fd || ::write(fd.get(), "planted\n", 8) != 8) return 1;
            }
            return 0;
        })) << "the other user could not plant his files";
        EXPECT_EQ(changeList(HiddenList::add(folder.get(), "other")), 0);
        struct stat list {};
        ASSERT_EQ(::stat((tmp / ".hidden").c_str(), &list), 0);
        EXPECT_EQ(list.st_uid, 0u) << "the planted file took the list's name";
        EXPECT_EQ(readFile(tmp / ".hidden"), "first\nother\n");
        struct stat kept {};
        ASSERT_EQ(::stat(planted.c_str(), &kept), 0) << "the other user's file was removed";
        EXPECT_EQ(kept.st_uid, kPlanter);
        EXPECT_EQ(readFile(planted), "planted\n");
        std::set<std::string> expected{".hidden", "..hidden.0.tmp", "item", "other"};
        if (seenFree) {
            EXPECT_EQ(readFile(seen), "planted\n");
            expected.insert(std::filesystem::path(seen).filename());
        }
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.insert(e.path().filename());
        EXPECT_EQ(names, expected);
    }
}

// Saving the list never reads the folder it lies in, where hundreds of
// thousands of items may stand: what a killed save left is looked for under
// the few names a save gives its files, and still goes with the next change.
TEST(ItemChangerAttacks, ChangingTheListNeverReadsTheFolder) {
    struct Left {
        const char* step;
        long syscallNumber;
        int call;  // 0: nothing was left
    } const lefts[] = {
        {"nothing left", SYS_renameat2, 0},
        {"named, not yet exchanged", SYS_renameat2, 1},
        {"exchanged, the old list not yet moved away", SYS_renameat2, 2},
        {"exchanged, the old list moved away, not yet removed", SYS_unlinkat, 1},
    };
    struct Change {
        const char* what;
        std::function<int(int)> save;
    } const changes[] = {
        {"hiding", [](int fd) { return changeList(HiddenList::add(fd, "other")); }},
        {"showing again", [](int fd) { return changeList(HiddenList::replaceLine(fd, "first", std::nullopt)); }},
        {"renaming", [](int fd) { return changeList(HiddenList::replaceLine(fd, "first", std::string("renamed"))); }},
    };
    for (const Left& l : lefts) {
        for (const Change& change : changes) {
            [&] {
                SCOPED_TRACE(std::string(l.step) + ", " + change.what);
                ScratchFolder tmp;
                const UniqueFd folder(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (l.call == 0) {
                    ASSERT_TRUE(writeFile(tmp / "item", "x"));
                    ASSERT_TRUE(writeFile(tmp / ".hidden", "first\nitem\n", 0644));
                } else {
                    ASSERT_NO_FATAL_FAILURE(killShowingItemAgain(tmp, false, folder.get(), l.syscallNumber, l.call));
                    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 3)
                        << "nothing was left";
                }
                // The folder's reads made while the list is changed, counted in
                // the child that changes it and told by its exit status.
                std::atomic<int> reads{0};
                const std::string said = testsupport::killAtSyscall(
                    SYS_getdents64,
                    [&](int, const seccomp_data&) {
                        ++reads;
                        return testsupport::AtCall::GoOn;
                    },
                    [&] {
                        const int e = change.save(folder.get());
                        HiddenListCarrier::waitUntilCarried();
                        return e == 0 ? reads.load() : -1;
                    });
                EXPECT_EQ(said, "exited 0") << "exited -1: the change failed; exited N: the folder was read N times";
                std::set<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.insert(e.path().filename());
                EXPECT_EQ(names, (std::set<std::string>{".hidden", "item"})) << "what the kill left stayed";
            }();
        }
    }
}

// Another program holds a write lease on the list (as a file server does
// for a client that has it open): the list can't be opened without waiting
// for that program, so it is left alone, and the refusal says another
// program is at it, not that the list can't be read whole.
TEST(ItemChangerAttacks, AListLeasedByAnotherProgramIsRefusedForThatCause) {
    const std::string busy = "the folder's list of hidden items (\".hidden\") kept being changed by another program";
    struct Case {
        const char* what;
        bool hide;
        const char* list;
        const char* newName;
        std::string message;
    } const cases[] = {
        {"hiding", true, "first\n", nullptr, "The visibility was not changed: " + busy + "."},
        {"showing again", false, "first\nitem\n", nullptr, "The visibility was not changed: " + busy + "."},
        {"renaming", false, "first\nitem\n", "renamed",
         "The item was renamed, but the folder's list of hidden items (\".hidden\") still names it by its old name: "
         "another program kept changing it."},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            ScratchFolder tmp;
            ASSERT_TRUE(writeFile(tmp / "item", "x"));
            ASSERT_TRUE(writeFile(tmp / ".hidden", k.list, 0644));
            Shown shown = show(tmp / "item");
            // As the panel showed it, before the other program took its lease.
            const MainChanges was = ItemChanger::current(shown);
            ASSERT_EQ(was.hidden, !k.hide);
            MainChanges c = was;
            if (k.newName) c.name = k.newName;
            else
                c.hidden = k.hide;
            int toChild[2], fromChild[2];
            ASSERT_EQ(::pipe(toChild), 0);
            UniqueFd stopRead(toChild[0]), stopWrite(toChild[1]);
            ASSERT_EQ(::pipe(fromChild), 0);
            UniqueFd toldRead(fromChild[0]), toldWrite(fromChild[1]);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                stopWrite.reset();
                toldRead.reset();
                const UniqueFd fd(::open((tmp / ".hidden").c_str(), O_RDONLY | O_CLOEXEC));
                // The lease's breaking is told with a signal that is ignored.
                const bool leased =
                    fd && ::fcntl(fd.get(), F_SETSIG, SIGURG) == 0 && ::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0;
                if (::write(toldWrite.get(), leased ? "l" : "n", 1) != 1) ::_exit(3);
                char c;
                (void)!::read(stopRead.get(), &c, 1);
                ::_exit(0);
            }
            stopRead.reset();
            toldWrite.reset();
            char said = 0;
            ASSERT_EQ(::read(toldRead.get(), &said, 1), 1);
            ASSERT_EQ(said, 'l') << "the other program could not take its lease";
            const ChangeReport r = ItemChanger::saveMain(shown, was, c, false);
            stopWrite.reset();
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_EQ(r.message(), k.message);
            EXPECT_EQ(readFile(tmp / ".hidden"), k.list);
        }();
    }
}

// On a USB disk (exFAT through FUSE: no conditional rename, no exchange, no
// hard link, no extended attribute) a rename still never replaces another
// item and carries the companion, and hiding and showing rewrite the
// folder's list.
TEST(ItemChanger, RenameAndVisibilityWorkWhereTheFileSystemRefusesConditionalRenames) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "doc", "d"));
    ASSERT_TRUE(writeFile(tmp / "._doc", "fork"));
    ASSERT_TRUE(writeFile(tmp / "theirs", "theirs"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "other\n"));
    std::vector<std::string> said;
    ASSERT_TRUE(testsupport::withExfatRefusals([&] {
        FolderItem item(tmp / "doc");
        MainChanges taken = unchanged(item);
        taken.name = "theirs";
        said.push_back(saveMainNow(item, taken).message());
        MainChanges c = unchanged(item);
        c.name = "renamed";
        said.push_back(saveMainNow(item, c).message());
        FolderItem renamed(tmp / "renamed");
        MainChanges hide = unchanged(renamed);
        hide.hidden = true;
        said.push_back(saveMainNow(renamed, hide).message());
    }));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[0].find("another item already has this name"), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "");
    EXPECT_EQ(said[2], "");
    EXPECT_EQ(readFile(tmp / "theirs"), "theirs");
    EXPECT_EQ(readFile(tmp / "renamed"), "d");
    EXPECT_EQ(readFile(tmp / "._renamed"), "fork");
    EXPECT_EQ(readFile(tmp / ".hidden"), "other\nrenamed\n");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".hidden", "._renamed", "renamed", "theirs"}));
}

namespace {

// On a real USB disk (exFAT through FUSE), what the file system cannot hold
// is said as such: an owner (refused even to the superuser) and a name with
// a character exFAT refuses (answered as if the item were gone). Never a
// lack of privilege, never a vanished item.
TEST(ItemChanger, WhatAUsbDiskCannotHoldIsSaidAsTheDisksRefusal) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string path = disk.path() + "/doc";
    ASSERT_TRUE(writeFile(path, "d"));
    FolderItem item(path);
    AuthorizationChanges a;
    a.owner = "nobody";
    a.keepMask = 07777;  // the owner alone
    ASSERT_NE(::getpwnam("nobody"), nullptr);
    const std::string owner = saveAuthorizationsNow(item, a).message();
    EXPECT_EQ(owner, "The owner was not changed: the volume does not support it.");
    MainChanges c = unchanged(item);
    c.name = "a:b";
    const std::string name = saveMainNow(item, c).message();
    EXPECT_EQ(name, "The name was not changed: the volume does not allow this name.");
    EXPECT_EQ(readFile(path), "d");
}

TEST(ItemChanger, PermissionsAUsbDiskDoesNotKeepAreNeverSaidSaved) {
    // exFAT through FUSE answers a chmod with success and keeps nothing:
    // the save must not pass for made.
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string path = disk.path() + "/doc";
    ASSERT_TRUE(writeFile(path, "d"));
    FolderItem item(path);
    const std::uint32_t before = modeOf(path);
    AuthorizationChanges a;
    a.mode = before ^ 0070;
    const ChangeReport r = saveAuthorizationsNow(item, a);
    ASSERT_EQ(modeOf(path), before) << "this disk keeps permissions: nothing to show here";
    EXPECT_EQ(r.message(), "The permissions were not changed: the volume does not keep them.");
}

// A refusal names the program's own reason in its own words, and a kernel
// errno that once stood for one of them in the kernel's words.
struct RefusalCase {
    const char* name;
    platform::SystemError error;
    std::string why;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

using Reason = platform::SystemError::Reason;

const RefusalCase kRefusalCases[] = {
    {"CannotHoldLinks", Reason::CannotHoldLinks, "the folder's file system cannot hold links"},
    {"NameNotHeld", Reason::NameNotHeld, "the folder's file system does not allow this name"},
    {"NotTheFile", Reason::NotTheFile, "another item took the file's name meanwhile"},
    {"CannotReplaceSafely", Reason::CannotReplaceSafely, "The folder's file system cannot replace files safely"},
    {"NotShown", Reason::NotShown, "the item is no longer the one shown"},
    {"KernelStaleHandle", ESTALE, std::strerror(ESTALE)},
    {"KernelSeveredLink", ENOLINK, std::strerror(ENOLINK)},
    {"KernelIllegalSequence", EILSEQ, std::strerror(EILSEQ)},
    {"KernelNotRecoverable", ENOTRECOVERABLE, std::strerror(ENOTRECOVERABLE)},
};

class RefusalWords : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalWords, NameTheReasonInItsOwnWords) {
    EXPECT_EQ(ItemChanger::refusal("The item", GetParam().error), "The item was not changed: " + GetParam().why + ".");
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusalWords, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
