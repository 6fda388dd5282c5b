#include "platform/writing/OwnTemporaries.h"
#include "platform/writing/ReplacingFile.h"
#include "support/CoreTestSupport.h"
#include "support/DeepTree.h"
#include "support/ExfatMount.h"
#include "support/FileSystemRefusals.h"
#include "support/OtherUser.h"
#include "support/PrivateMounts.h"
#include "support/ScratchFolder.h"
#include "support/SyscallKill.h"
#include "support/SyscallRefusal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
    return out;
}

std::size_t entries(const std::string& dir) {
    std::size_t n = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
    return n;
}

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
        folder.reset(::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        // The user's secret is read before a child is stopped at its calls.
        platform::OwnTemporaries::nameFor(folder.get(), "f", 0);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }

    testsupport::ScratchFolder scratch{"replacing"};
    std::string dir;
    platform::UniqueFd folder;
};

TEST_F(ReplacingFileTest, CommitReplacesAndLeavesNoTemporary) {
    put("a", "old");
    {
        platform::ReplacingFile f(folder.get(), "a");
        ASSERT_TRUE(f.valid());
        ASSERT_TRUE(f.write("new", 3));
        ASSERT_TRUE(f.setMode(0640));
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(slurp(dir + "/a"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir), 1u);
}

TEST_F(ReplacingFileTest, WithoutCommitTheOldFileIsWholeAndTheTemporaryGone) {
    put("a", "old");
    {
        platform::ReplacingFile f(folder.get(), "a");
        ASSERT_TRUE(f.write("partial", 7));
    }
    EXPECT_EQ(slurp(dir + "/a"), "old");
    EXPECT_EQ(entries(dir), 1u);
}

TEST_F(ReplacingFileTest, AHardLinkAtTheNameKeepsItsOtherNameUntouched) {
    put("outside", "keep");
    ASSERT_EQ(::link((dir + "/outside").c_str(), (dir + "/a").c_str()), 0);
    platform::ReplacingFile f(folder.get(), "a");
    ASSERT_TRUE(f.write("new", 3));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(slurp(dir + "/outside"), "keep");
    EXPECT_EQ(slurp(dir + "/a"), "new");
}

TEST_F(ReplacingFileTest, NoReplaceRefusesAnExistingName) {
    put("a", "old");
    platform::ReplacingFile f(folder.get(), "a", platform::ReplacingFile::Mode::NoReplace);
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.error(), EEXIST);
    EXPECT_EQ(slurp(dir + "/a"), "old");
}

// A file system that can't rename on the condition that the name is free
// (network ones, which can't make an unnamed file either) still gets a new
// name made, and still never over a file already there.
TEST_F(ReplacingFileTest, NoReplaceWithoutAConditionalRenameStillNeverReplaces) {
    using RF = platform::ReplacingFile;
    put("taken", "theirs");
    for (const std::string name : {"free", "taken"}) {
        SCOPED_TRACE(name);
        int refused = 0;
        const std::string said = testsupport::killAtSyscall(
            SYS_renameat2,
            [&](int, const seccomp_data& d) {
                const bool conditional = (d.args[4] & RENAME_NOREPLACE) != 0;
                refused += conditional;
                return conditional ? testsupport::AtCall::Unsupported : testsupport::AtCall::GoOn;
            },
            [&] {
                RF f(folder.get(), name, RF::Mode::NoReplace, RF::Temporary::Named);
                const bool committed = f.write("mine", 4) && f.commit();
                return refused == 0 ? 3 : committed ? 0 : f.error() == EEXIST ? 1 : 2;
            });
        EXPECT_EQ(said, name == "free" ? "exited 0" : "exited 1");
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"free", "taken"}));
        EXPECT_EQ(slurp(dir + "/taken"), "theirs");
    }
    EXPECT_EQ(slurp(dir + "/free"), "mine");
}

// An older version's writer killed after its rename, before it took its
// mark off, left the mark on what is now the user's file. The next clean-up
// takes it off, so the file is never taken for a temporary, even back under
// the hidden name the mark names.
TEST_F(ReplacingFileTest, AMarkAnOlderVersionLeftOnACommittedFileIsTakenOff) {
    using RF = platform::ReplacingFile;
    const char* mark = platform::OwnTemporaries::kMarkAttribute;
    put("f", "users");
    struct statx sx {};
    ASSERT_EQ(::statx(folder.get(), "f", AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx), 0);
    std::string text = ".f.0.tmp\n" +
                       std::to_string(static_cast<unsigned long long>(makedev(sx.stx_dev_major, sx.stx_dev_minor))) +
                       ":" + std::to_string(static_cast<unsigned long long>(sx.stx_ino));
    if (sx.stx_mask & STATX_BTIME)
        text += ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    ASSERT_EQ(::setxattr((dir + "/f").c_str(), mark, text.data(), text.size(), 0), 0);
    RF::removeLeftovers(folder.get(), "f");
    EXPECT_LT(::getxattr((dir + "/f").c_str(), mark, nullptr, 0), 0);
    ASSERT_EQ(::renameat(folder.get(), "f", folder.get(), ".f.0.tmp"), 0);
    RF(folder.get(), "f");
    RF::removeLeftovers(folder.get(), "f");
    EXPECT_EQ(slurp(dir + "/.f.0.tmp"), "users");
}

TEST_F(ReplacingFileTest, RefusesNamesThatAreNotOneComponent) {
    for (const char* bad : {"", ".", "..", "a/b"}) {
        platform::ReplacingFile f(folder.get(), bad);
        EXPECT_FALSE(f.valid()) << bad;
        EXPECT_EQ(f.error(), EINVAL) << bad;
    }
}

// An unnamed temporary is nowhere in the folder while it is written, so a
// process killed meanwhile leaves nothing behind; commit gives it the name,
// replacing or, with NoReplace, only where the name is free.
TEST_F(ReplacingFileTest, AnUnnamedTemporaryShowsOnlyAtCommit) {
    using RF = platform::ReplacingFile;
    put("a", "old");
    {
        RF f(folder.get(), "a", RF::Mode::Replace, RF::Temporary::Unnamed);
        ASSERT_TRUE(f.write("new", 3));
        EXPECT_EQ(entries(dir), 1u);
        char back[3];
        ASSERT_EQ(::pread(f.fd(), back, 3, 0), 3);  // a writer reads back what it wrote
        EXPECT_EQ(std::string(back, 3), "new");
        ASSERT_TRUE(f.commit(true));
    }
    EXPECT_EQ(slurp(dir + "/a"), "new");
    EXPECT_EQ(entries(dir), 1u);
    {
        RF f(folder.get(), "a", RF::Mode::NoReplace, RF::Temporary::Unnamed);
        ASSERT_TRUE(f.write("other", 5));
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(f.error(), EEXIST);
    }
    {
        RF f(folder.get(), "b", RF::Mode::NoReplace, RF::Temporary::Unnamed);
        ASSERT_TRUE(f.write("fresh", 5));
        EXPECT_EQ(entries(dir), 1u);
    }
    EXPECT_EQ(entries(dir), 1u);  // never committed: gone without a trace
    EXPECT_EQ(slurp(dir + "/a"), "new");
}

// Room set aside for more than is written is given back when the file is
// made: a dump of a file that shrank while it was read must not keep the
// disk space of the size it had.
TEST_F(ReplacingFileTest, RoomSetAsideButNotWrittenIsGivenBackAtCommit) {
    using RF = platform::ReplacingFile;
    for (RF::Temporary temporary : {RF::Temporary::Named, RF::Temporary::Unnamed}) {
        SCOPED_TRACE(temporary == RF::Temporary::Named ? "named temporary" : "unnamed temporary");
        put("a", "old");
        {
            RF f(folder.get(), "a", RF::Mode::Replace, temporary);
            ASSERT_TRUE(f.reserve(8 << 20));
            struct stat st {};
            ASSERT_EQ(::fstat(f.fd(), &st), 0);
            ASSERT_GE(st.st_blocks * 512, 8 << 20) << "this file system set no room aside";
            EXPECT_EQ(st.st_size, 0) << "setting room aside does not lengthen the file";
            ASSERT_TRUE(f.write("new", 3));
            ASSERT_TRUE(f.commit());
        }
        EXPECT_EQ(slurp(dir + "/a"), "new");
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/a").c_str(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, 1 << 20);
        EXPECT_EQ(entries(dir), 1u);
    }
}

TEST_F(ReplacingFileTest, RoomThatIsNotThereIsRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(::mkdir((dir + "/small").c_str(), 0700), 0);
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string small = dir + "/small";
        if (::mount("vantorel-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) return "setup: cannot mount a tmpfs";
        std::ofstream(small + "/a") << "old";
        const platform::UniqueFd smallFd(::open(small.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        std::string said;
        {
            platform::ReplacingFile f(smallFd.get(), "a");
            said += f.reserve(4 << 20) ? "reserved" : f.error() == ENOSPC ? "no room" : "other error";
        }
        return said + ", " + std::to_string(entries(small)) + " entry, " + slurp(small + "/a");
    });
    EXPECT_EQ(answer, "no room, 1 entry, old");
}

// A writer killed while its temporary has a name leaves it beside the
// file: the next writer of that name removes it, since it is provably ours,
// and leaves alone every file that only looks like one.
TEST_F(ReplacingFileTest, WhatAKilledWriterLeavesGoesWithTheNextWriterOfTheName) {
    using RF = platform::ReplacingFile;
    struct Case {
        const char* step;
        RF::Temporary temporary;
        long syscallNumber;
    } const cases[] = {
        {"an unnamed temporary named, not yet renamed", RF::Temporary::Unnamed, SYS_renameat},
        {"a named temporary, not yet renamed", RF::Temporary::Named, SYS_renameat},
        {"a named temporary being written", RF::Temporary::Named, SYS_write},
    };
    const std::set<std::string> theirs = {"._f.txt.0.tmp", "._f.txt.0123456789abcdef0.tmp", "._f.txt.1.tmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        for (const std::string& n : namesIn(dir)) ::unlinkat(folder.get(), n.c_str(), 0);
        for (const std::string& n : theirs) put(n, "theirs");
        put("._f.txt", "old");
        const std::string said = testsupport::killAtSyscall(
            c.syscallNumber, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
            [&] {
                RF f(folder.get(), "._f.txt", RF::Mode::Replace, c.temporary);
                return f.write("new", 3) && f.commit(true) ? 0 : 1;
            });
        ASSERT_EQ(said, "killed at call 1");
        ASSERT_EQ(namesIn(dir).size(), theirs.size() + 2) << "the kill left the temporary";
        EXPECT_EQ(slurp(dir + "/._f.txt"), "old");
        {
            RF f(folder.get(), "._f.txt", RF::Mode::Replace, c.temporary);
            ASSERT_TRUE(f.write("next", 4));
            ASSERT_TRUE(f.commit());
        }
        std::set<std::string> expected = theirs;
        expected.insert("._f.txt");
        EXPECT_EQ(namesIn(dir), expected);
        EXPECT_EQ(slurp(dir + "/._f.txt"), "next");
        for (const std::string& n : theirs) EXPECT_EQ(slurp(dir + "/" + n), "theirs") << n;
    }
}

// Another writer of the same name, still at work, keeps its temporary: it
// holds it, so it is not what a killed writer left, whatever its name.
TEST_F(ReplacingFileTest, AWriterStillAtWorkKeepsItsTemporary) {
    using RF = platform::ReplacingFile;
    for (RF::Temporary temporary : {RF::Temporary::Named, RF::Temporary::Unnamed}) {
        SCOPED_TRACE(temporary == RF::Temporary::Named ? "named temporary" : "unnamed temporary");
        put("a", "old");
        RF first(folder.get(), "a", RF::Mode::Replace, RF::Temporary::Named);
        ASSERT_TRUE(first.write("first", 5));
        {
            RF second(folder.get(), "a", RF::Mode::Replace, temporary);
            ASSERT_TRUE(second.write("second", 6));
            ASSERT_TRUE(second.commit()) << second.error().text();
        }
        EXPECT_EQ(slurp(dir + "/a"), "second");
        ASSERT_TRUE(first.commit()) << first.error().text();
        EXPECT_EQ(slurp(dir + "/a"), "first");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"a"});
    }
}

// What a killed writer left, the way the next writer meets it: a named
// temporary, killed before its rename.
void leaveAKilledWritersTemporary(int folderFd, const std::string& name) {
    using RF = platform::ReplacingFile;
    const std::string said = testsupport::killAtSyscall(
        SYS_renameat, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
        [&] {
            RF f(folderFd, name, RF::Mode::Replace, RF::Temporary::Named);
            return f.write("left", 4) && f.commit() ? 0 : 1;
        });
    ASSERT_EQ(said, "killed at call 1");
}

// A copy of a file with its extended attributes, as cp --preserve=xattr
// (or cp -a, rsync -X) makes it.
void copyWithAttributes(const std::string& from, const std::string& to) {
    const std::string bytes = slurp(from);
    std::ofstream(to, std::ios::binary) << bytes;
    char names[1024];
    const ssize_t n = ::listxattr(from.c_str(), names, sizeof names);
    ASSERT_GE(n, 0) << "the file system keeps no extended attributes";
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[1024];
        const ssize_t v = ::getxattr(from.c_str(), names + at, value, sizeof value);
        ASSERT_GE(v, 0);
        ASSERT_EQ(::setxattr(to.c_str(), names + at, value, static_cast<size_t>(v), 0), 0);
    }
}

// The one leftover beside `name` in the folder, or empty.
std::string leftoverIn(const std::string& dir, const std::string& name) {
    std::string found;
    for (const std::string& n : namesIn(dir))
        if (n != name) found = found.empty() ? n : "several";
    return found;
}

// A user's copy of what a killed writer left is the user's file: it carries
// the same name and attributes, yet it is not in the folder the writer wrote
// in. Nor is the leftover itself, kept under another name.
TEST_F(ReplacingFileTest, AUsersCopyOfALeftoverIsNotRemoved) {
    using RF = platform::ReplacingFile;
    testsupport::ScratchFolder backup{"replacing-backup"};
    const platform::UniqueFd backupFd(::open(backup.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    put("f", "old");
    leaveAKilledWritersTemporary(folder.get(), "f");
    const std::string left = leftoverIn(dir, "f");
    ASSERT_EQ(namesIn(dir), (std::set<std::string>{"f", left}));
    // The whole folder backed up, a minute old, and the leftover kept aside.
    std::ofstream(backup / "f", std::ios::binary) << slurp(dir + "/f");
    copyWithAttributes(dir + "/" + left, backup / left);
    const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(backupFd.get(), left.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::renameat(folder.get(), left.c_str(), folder.get(), "kept"), 0);

    for (int fd : {folder.get(), backupFd.get()}) {
        RF f(fd, "f");
        ASSERT_TRUE(f.write("new", 3));
        ASSERT_TRUE(f.commit());
        RF::removeLeftovers(fd, "f");
    }
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f", "kept"}));
    EXPECT_EQ(namesIn(backup.path()), (std::set<std::string>{"f", left}));
    EXPECT_EQ(slurp(backup / left), "left");

    // The leftover itself, back at its name, is still told for the writer's.
    ASSERT_EQ(::renameat(folder.get(), "kept", folder.get(), left.c_str()), 0);
    RF(folder.get(), "f");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
}

// Another program puts its own file at a leftover's name (here: exchanges
// the two) just as the leftover is about to be removed, after every check:
// the other program's file is never removed, at whichever step it comes.
TEST_F(ReplacingFileTest, AFileSwappedInAtTheLastMomentIsNotRemoved) {
    using RF = platform::ReplacingFile;
    int swapped = 0;
    for (const long call : {long(SYS_unlinkat), long(SYS_renameat2)}) {
        SCOPED_TRACE(call == SYS_unlinkat ? "swapped before the unlink" : "swapped before the rename");
        for (const std::string& n : namesIn(dir)) ::unlinkat(folder.get(), n.c_str(), 0);
        put("f", "old");
        put("mine", "mine");
        leaveAKilledWritersTemporary(folder.get(), "f");
        std::string left;
        for (const std::string& n : namesIn(dir))
            if (n != "f" && n != "mine") left = n;
        ASSERT_FALSE(left.empty());
        struct stat mine {};
        ASSERT_EQ(::stat((dir + "/mine").c_str(), &mine), 0);
        // Counted in the child, where the other program acts, and told by
        // the child's exit status.
        std::atomic<int> swaps{0};
        const std::string said = testsupport::killAtSyscall(
            call,
            [&](int, const seccomp_data& d) {
                const char* path = reinterpret_cast<const char*>(d.args[1]);
                if (std::string(path) == left)
                    swaps += ::renameat2(folder.get(), "mine", folder.get(), path, RENAME_EXCHANGE) == 0;
                return testsupport::AtCall::GoOn;
            },
            [&] {
                RF f(folder.get(), "f", RF::Mode::Replace, RF::Temporary::Named);
                return f.write("new", 3) && f.commit() ? swaps.load() : -1;
            });
        ASSERT_EQ(said.rfind("exited ", 0), 0u) << said;
        ASSERT_NE(said, "exited -1");
        swapped += said != "exited 0";
        bool found = false;
        for (const std::string& n : namesIn(dir)) {
            struct stat st {};
            // Its inode, and its bytes: a number freed may be taken again.
            found |=
                ::stat((dir + "/" + n).c_str(), &st) == 0 && st.st_ino == mine.st_ino && slurp(dir + "/" + n) == "mine";
        }
        EXPECT_TRUE(found) << "the other program's file was removed";
        EXPECT_EQ(slurp(dir + "/f"), "new");
    }
    EXPECT_GT(swapped, 0) << "the name was never acted on: nothing was tried";
}

namespace forgery {

using testsupport::asUser;

// The identity a mark gives a file, as anyone who can stat the file can
// compute it: device, inode and (for the marked file itself) birth time.
std::string identityOf(const std::string& path, bool withBirth = true) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return {};
    std::string text = std::to_string(static_cast<unsigned long long>(makedev(sx.stx_dev_major, sx.stx_dev_minor))) +
                       ":" + std::to_string(static_cast<unsigned long long>(sx.stx_ino));
    if (withBirth && (sx.stx_mask & STATX_BTIME))
        text += ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    return text;
}

constexpr uid_t kForger = 4242, kVictim = 4343;

}  // namespace forgery

// In a shared folder with the sticky bit, a user who may write a file of
// another user's but not remove it marks that file as a leftover of ours:
// the program, run as root, must not remove it for him. Either way a mark
// names a file to remove: as a temporary at its own name, or as the file a
// killed exchange took out of the name (the mark then sits on the file at
// the name, which the forger owns).
TEST_F(ReplacingFileTest, AForgedMarkNeverRemovesAnotherUsersFile) {
    using namespace forgery;
    using RF = platform::ReplacingFile;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    struct Case {
        const char* how;
        const char* victimsName;
        bool forgedAtTheName;  // else on the victim's file itself
    } const cases[] = {
        {"the victim's file marked as our temporary", ".f.0.tmp", false},
        {"the forger's file at the name naming the victim's as the one taken out", ".f.4.tmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (const std::string& n : namesIn(dir)) ::unlinkat(folder.get(), n.c_str(), 0);
        const std::string victims = dir + "/" + c.victimsName, atName = dir + "/f";
        ASSERT_TRUE(asUser(kVictim, [&] {
            const platform::UniqueFd fd(::open(victims.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            return fd && ::fchmod(fd.get(), 0666) == 0 && ::write(fd.get(), "theirs", 6) == 6 ? 0 : 1;
        }));
        ASSERT_TRUE(asUser(kForger, [&] {
            std::string mark;
            const char* on = victims.c_str();
            if (c.forgedAtTheName) {
                const platform::UniqueFd fd(::open(atName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
                if (!fd || ::write(fd.get(), "list\n", 5) != 5) return 1;
                mark = std::string(".f.0.tmp\n") + identityOf(atName) + "\n" + identityOf(victims, false);
                on = atName.c_str();
            } else {
                mark = std::string(c.victimsName) + "\n" + identityOf(victims);
            }
            return ::setxattr(on, platform::OwnTemporaries::kMarkAttribute, mark.data(), mark.size(), 0) == 0 ? 0 : 2;
        })) << "the forger could not mark";
        // The victim's file cannot be removed by the forger himself.
        EXPECT_FALSE(asUser(kForger, [&] { return ::unlink(victims.c_str()); }));
        RF::removeLeftovers(folder.get(), "f");
        {
            RF f(folder.get(), "f");
            ASSERT_TRUE(f.write("new", 3));
            ASSERT_TRUE(f.commit());
        }
        RF::removeLeftovers(folder.get(), "f");
        EXPECT_EQ(slurp(victims), "theirs") << "another user's file was removed";
    }
}

// What an older version's writer, run as root, left when killed just after
// its exchange: the new list at the name, marked with root's mark naming the
// old list it took out (moved to ".f.4.tmp"); another user has since put a
// file of his at the hidden name the mark names. The clean-up removes the old
// list alone: the planted file never takes the name, nor is it removed.
TEST_F(ReplacingFileTest, AFilePlantedWhereAnOlderWriterLeftItsListNeverTakesTheName) {
    using namespace forgery;
    using RF = platform::ReplacingFile;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root and another user";
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    put("f", "new list\n");
    put(".f.4.tmp", "old list\n");
    const std::string mark =
        std::string(".f.0.tmp\n") + identityOf(dir + "/f") + "\n" + identityOf(dir + "/.f.4.tmp", false);
    ASSERT_EQ(
        ::setxattr((dir + "/f").c_str(), platform::OwnTemporaries::kRootMarkAttribute, mark.data(), mark.size(), 0), 0);
    const std::string planted = dir + "/.f.0.tmp";
    ASSERT_TRUE(asUser(kForger, [&] {
        const platform::UniqueFd fd(::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        return fd && ::write(fd.get(), "planted\n", 8) == 8 ? 0 : 1;
    }));
    RF::removeLeftovers(folder.get(), "f");
    {
        RF f(folder.get(), "f");
        ASSERT_TRUE(f.write("newer list\n", 11));
        ASSERT_TRUE(f.commit());
    }
    struct stat atName {};
    ASSERT_EQ(::stat((dir + "/f").c_str(), &atName), 0);
    EXPECT_EQ(atName.st_uid, 0u) << "the planted file took the name";
    EXPECT_EQ(slurp(dir + "/f"), "newer list\n");
    EXPECT_EQ(slurp(planted), "planted\n");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f", ".f.0.tmp"}));
}

// What root's own killed writer left is still removed, even when the file
// it made was given to the list's owner (a list of another user's keeps its
// owner): root's mark is one only root can set.
TEST_F(ReplacingFileTest, RootsOwnLeftoverGivenToAnotherUserIsStillRemoved) {
    using RF = platform::ReplacingFile;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    put("f", "old");
    // The list is another user's: the file written for it is given to him.
    ASSERT_EQ(::chown((dir + "/f").c_str(), forgery::kVictim, forgery::kVictim), 0);
    const std::string said = testsupport::killAtSyscall(
        SYS_renameat, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
        [&] {
            RF f(folder.get(), "f", RF::Mode::Replace, RF::Temporary::Named);
            return f.write("left", 4) && ::fchown(f.fd(), forgery::kVictim, forgery::kVictim) == 0 && f.commit() ? 0
                                                                                                                 : 1;
        });
    ASSERT_EQ(said, "killed at call 1");
    ASSERT_EQ(namesIn(dir).size(), 2u) << "the kill left no temporary";
    RF::removeLeftovers(folder.get(), "f");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
}

}  // namespace

// NFS answers ESTALE for a handle gone stale on the server: that is the
// kernel's failure, never the name found holding another file.
TEST_F(ReplacingFileTest, AStaleHandleFromTheKernelIsNotTakenForAnotherFile) {
    using RF = platform::ReplacingFile;
    put("meant", "before");
    struct stat meant {};
    ASSERT_EQ(::stat((dir + "/meant").c_str(), &meant), 0);
    bool committed = true;
    platform::SystemError error;
    RF over(folder.get(), "meant");
    ASSERT_TRUE(over.write("after", 5));
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_renameat2, ESTALE, [&] {
        committed = over.commitOver(meant.st_dev, meant.st_ino, true);
        error = over.error();
    }));
    EXPECT_FALSE(committed);
    EXPECT_FALSE(error.is(platform::SystemError::Reason::NotTheFile));
    EXPECT_EQ(error, ESTALE) << error.text();
    EXPECT_EQ(slurp(dir + "/meant"), "before");
}

// A file system that will not rename a file onto a name already taken (some
// network and FUSE file systems answer EEXIST) leaves no safe way to replace
// the file: taking the old one out of the name first could leave it empty.
// The writer says so and changes nothing, with or without an exchange.
TEST_F(ReplacingFileTest, AFileSystemThatWillNotRenameOntoANameCannotReplaceSafely) {
    using RF = platform::ReplacingFile;
    struct Row {
        const char* name;
        std::vector<testsupport::CallRefusal> refused;
        bool over;  // commitOver rather than commit
    };
    std::vector<testsupport::CallRefusal> withoutExchange = testsupport::exfatFuseRefusals();
    withoutExchange.push_back({SYS_renameat, EEXIST});
    const Row rows[] = {
        {"commit", {{SYS_renameat, EEXIST}}, false},
        {"commitOverWithoutAnExchange", withoutExchange, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put("kept", "before");
        struct stat kept {};
        ASSERT_EQ(::stat((dir + "/kept").c_str(), &kept), 0);
        bool committed = true;
        platform::SystemError error;
        {
            // Only the commit meets the refusal: the temporary left goes by
            // a rename to a free name, which such a file system makes.
            RF f(folder.get(), "kept");
            ASSERT_TRUE(f.write("after", 5));
            ASSERT_TRUE(testsupport::withCallsRefused(row.refused, [&] {
                committed = row.over ? f.commitOver(kept.st_dev, kept.st_ino) : f.commit();
                error = f.error();
            }));
        }
        EXPECT_FALSE(committed);
        EXPECT_TRUE(error.is(platform::SystemError::Reason::CannotReplaceSafely)) << error.text();
        EXPECT_EQ(slurp(dir + "/kept"), "before");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"kept"}) << "a temporary was left";
    }
}

// On a file system that refuses unnamed files, extended attributes, hard
// links and conditional renames (exFAT through FUSE, as a USB disk mounts),
// every kind of commit still does what it does elsewhere: a plain replace, a
// new name that never replaces, and a replace of only the file meant.
TEST_F(ReplacingFileTest, EveryCommitWorksWhereTheFileSystemRefusesLinksMarksAndConditionalRenames) {
    using RF = platform::ReplacingFile;
    put("old", "old");
    put("taken", "theirs");
    put("meant", "before");
    put("other", "others");
    struct stat meant {
    }, other{};
    ASSERT_EQ(::stat((dir + "/meant").c_str(), &meant), 0);
    ASSERT_EQ(::stat((dir + "/other").c_str(), &other), 0);
    std::string said;
    ASSERT_TRUE(testsupport::withExfatRefusals([&] {
        const auto result = [](RF& f, bool ok) { return ok ? std::string("ok") : "error " + f.error().text(); };
        RF replace(folder.get(), "old");
        said += "replace " + result(replace, replace.write("new", 3) && replace.commit(true)) + "; ";
        RF fresh(folder.get(), "fresh", RF::Mode::NoReplace);
        said += "fresh " + result(fresh, fresh.write("fresh", 5) && fresh.commit(true)) + "; ";
        RF taken(folder.get(), "taken", RF::Mode::NoReplace);
        said += "taken " + result(taken, taken.write("mine", 4) && taken.commit(true)) + "; ";
        RF over(folder.get(), "meant");
        said +=
            "over " + result(over, over.write("after", 5) && over.commitOver(meant.st_dev, meant.st_ino, true)) + "; ";
        RF notMeant(folder.get(), "other");
        said += "not meant " +
                result(notMeant, notMeant.write("mine", 4) && notMeant.commitOver(meant.st_dev, meant.st_ino, true));
    }));
    EXPECT_EQ(said, std::string("replace ok; fresh ok; taken error ") + std::strerror(EEXIST) +
                        "; over ok; not meant error " +
                        platform::SystemError::textOf(platform::SystemError::Reason::NotTheFile));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"old", "fresh", "taken", "meant", "other"}));
    EXPECT_EQ(slurp(dir + "/old"), "new");
    EXPECT_EQ(slurp(dir + "/fresh"), "fresh");
    EXPECT_EQ(slurp(dir + "/taken"), "theirs");
    EXPECT_EQ(slurp(dir + "/meant"), "after");
    EXPECT_EQ(slurp(dir + "/other"), "others");
}

// There a writer killed at any step leaves, after the next writer of the
// name, the old file or the new at the name and nothing else: what it left is
// known without an extended attribute.
TEST_F(ReplacingFileTest, WhatAKilledWriterLeavesIsKnownWithoutExtendedAttributes) {
    using RF = platform::ReplacingFile;
    struct Case {
        const char* step;
        long syscallNumber;
        int call;
        const char* atName;  // after the kill, once the next writer cleaned up
    } const cases[] = {
        {"writing", SYS_write, 1, "old"},
        {"a plain replace's rename", SYS_renameat, 1, "old"},
        {"the rename over the file meant", SYS_renameat, 1, "old"},
    };
    const std::set<std::string> theirs = {".f.0.tmp.theirs", ".f.5.tmp.x", ".f.tmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        for (const std::string& n : namesIn(dir)) ::unlinkat(folder.get(), n.c_str(), 0);
        for (const std::string& n : theirs) put(n, "theirs");
        put("f", "old");
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/f").c_str(), &st), 0);
        const bool over = std::string(c.step) == "the rename over the file meant";
        const std::string said = testsupport::killAtSyscall(
            c.syscallNumber,
            [&](int n, const seccomp_data&) {
                return n == c.call ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
            },
            [&] {
                if (!testsupport::refuseWhatExfatRefuses()) return 9;
                platform::UniqueFd held(::openat(folder.get(), "f", O_RDONLY | O_CLOEXEC));
                RF f(folder.get(), "f");
                if (!f.write("new", 3)) return 1;
                return (over ? f.commitOver(st.st_dev, st.st_ino, true) : f.commit(true)) ? 0 : 2;
            });
        ASSERT_EQ(said, "killed at call " + std::to_string(c.call));
        RF::removeLeftovers(folder.get(), "f");
        std::set<std::string> expected = theirs;
        expected.insert("f");
        EXPECT_EQ(namesIn(dir), expected);
        EXPECT_EQ(slurp(dir + "/f"), c.atName);
        for (const std::string& n : theirs) EXPECT_EQ(slurp(dir + "/" + n), "theirs") << n;
    }
}

// The same on a real exFAT disk through FUSE, where the machine allows one.
TEST(ReplacingFileOnExfat, EveryCommitWorksOnAUsbDisk) {
    using RF = platform::ReplacingFile;
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT mount here: " << disk.why();
    const std::string dir = disk.path();
    const platform::UniqueFd folder(::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    std::ofstream(dir + "/old") << "old";
    std::ofstream(dir + "/meant") << "before";
    {
        RF replace(folder.get(), "old");
        ASSERT_TRUE(replace.write("new", 3) && replace.commit(true)) << replace.error().text();
        RF fresh(folder.get(), "fresh", RF::Mode::NoReplace);
        ASSERT_TRUE(fresh.write("fresh", 5) && fresh.commit(true)) << fresh.error().text();
        RF taken(folder.get(), "old", RF::Mode::NoReplace);
        ASSERT_TRUE(taken.write("mine", 4));
        EXPECT_FALSE(taken.commit(true));
        EXPECT_EQ(taken.error(), EEXIST);
        // The file meant is held, as a writer replacing it holds it.
        const platform::UniqueFd held(::open((dir + "/meant").c_str(), O_RDONLY | O_CLOEXEC));
        struct stat meant {};
        ASSERT_EQ(::fstat(held.get(), &meant), 0);
        RF over(folder.get(), "meant");
        ASSERT_TRUE(over.write("after", 5) && over.commitOver(meant.st_dev, meant.st_ino, true)) << over.error().text();
    }
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"old", "fresh", "meant"}));
    EXPECT_EQ(slurp(dir + "/old"), "new");
    EXPECT_EQ(slurp(dir + "/fresh"), "fresh");
    EXPECT_EQ(slurp(dir + "/meant"), "after");
}
