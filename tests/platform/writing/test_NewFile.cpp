#include "platform/writing/NewFile.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/FolderSweep.h"
#include "platform/writing/OwnTemporaries.h"
#include "support/FileSystemRefusals.h"
#include "support/ScratchTree.h"

#include <gtest/gtest.h>

#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::NewFile;
using platform::UniqueFd;

class NewFileTest : public ScratchTree {
protected:
    NewFileTest() : ScratchTree("newfile") {}

    std::set<std::string> entries(const std::string& rel = "") const {
        std::set<std::string> names;
        DIR* d = ::opendir((rel.empty() ? dir : p(rel)).c_str());
        if (!d) return names;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
        ::closedir(d);
        return names;
    }
    UniqueFd openFolder(const std::string& rel = "") const {
        return UniqueFd(::open((rel.empty() ? dir : p(rel)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // Runs `body` as on a file system with every call refused, or plainly.
    static void onFileSystem(bool refusing, const std::function<void()>& body) {
        if (!refusing) {
            body();
            return;
        }
        ASSERT_TRUE(testsupport::withExfatFuseRefusals(body)) << "the refusals could not be set";
    }
};

struct Case {
    const char* what;
    bool refusing;  // no unnamed file, extended attribute, link or rename flag
};
const Case kCases[] = {{"a file system with every call", false}, {"a file system as exFAT through FUSE", true}};

TEST_F(NewFileTest, AppearsOnlyWholeAndNeverInPlaceOfAnother) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string sub = c.refusing ? "refusing" : "plain";
        folder(sub);
        std::ofstream(p(sub + "/taken")) << "old";
        const UniqueFd at = openFolder(sub);
        bool named = !c.refusing, freeCommitted = false, takenCommitted = true;
        platform::SystemError takenError;
        std::set<std::string> whileWriting;
        onFileSystem(c.refusing, [&] {
            NewFile fresh(at.get(), "fresh");
            ASSERT_TRUE(fresh.valid()) << fresh.error().text();
            named = fresh.named();
            ASSERT_TRUE(platform::writeFull(fresh.fd(), "content", 7).ok());
            EXPECT_TRUE(fresh.setMode(0640));
            whileWriting = entries(sub);
            freeCommitted = fresh.commit();

            NewFile other(at.get(), "taken");
            ASSERT_TRUE(other.valid()) << other.error().text();
            ASSERT_TRUE(platform::writeFull(other.fd(), "new", 3).ok());
            takenCommitted = other.commit();
            takenError = other.error();
        });
        EXPECT_EQ(named, c.refusing) << "the file was not made the way the file system allows";
        EXPECT_EQ(whileWriting.count("fresh"), 0u) << "the name showed before the file was whole";
        EXPECT_TRUE(freeCommitted);
        EXPECT_EQ(read(sub + "/fresh"), "content");
        struct stat st {};
        EXPECT_EQ(::stat(p(sub + "/fresh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_FALSE(takenCommitted);
        EXPECT_EQ(takenError, EEXIST);
        EXPECT_EQ(read(sub + "/taken"), "old");
        // Nothing of the writers is left beside the names.
        EXPECT_EQ(entries(sub), (std::set<std::string>{"fresh", "taken"}));
    }
}

// Forks a writer that is killed midway as on exFAT: it leaves its named
// temporary of `name` in the folder, never committed, never cleaned.
bool killedWriter(int folderFd, const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        testsupport::withExfatFuseRefusals([&] {
            // Leftovers of other killed writers are left for the test.
            platform::SweptFolders swept;
            swept.first(folderFd);
            NewFile file(folderFd, name, &swept);
            platform::writeFull(file.fd(), "part", 4);
            ::_exit(file.named() ? 0 : 1);
        });
        ::_exit(2);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string entryWith(const std::set<std::string>& names, const std::string& part) {
    for (const std::string& e : names)
        if (e.find(part) != std::string::npos) return e;
    return {};
}

const struct timespec kLongAgo[2] = {{0, UTIME_OMIT}, {1000000000, 0}};

// A writer killed while its named temporary exists leaves it; that leftover
// is known by its name alone, and removed once no writer holds it and its
// writer is gone. A user's file of a similar name, even one of the very
// form with a made-up check, is never touched, nor is a living writer's,
// even one not locked yet.
TEST_F(NewFileTest, LeftoversOfKilledWritersAreKnownWithoutAnExtendedAttribute) {
    folder("f");
    const UniqueFd at = openFolder("f");
    ASSERT_TRUE(killedWriter(at.get(), "old"));
    ASSERT_TRUE(killedWriter(at.get(), "gone"));
    const std::string oldLeftover = entryWith(entries("f"), "old");
    const std::string goneLeftover = entryWith(entries("f"), "gone");
    ASSERT_FALSE(oldLeftover.empty());
    ASSERT_FALSE(goneLeftover.empty());
    // A writer alive that made its temporary an instant ago and has not
    // locked it yet.
    const std::string recent = platform::OwnTemporaries::nameFor(at.get(), "recent", 0);
    std::ofstream(p("f/" + recent)) << "part";
    // A user's files that look like ours, quiet as long.
    const std::string lookAlike = ".old.~0123456789abcdef-00000000.vtmp";
    const std::string sameForm = ".old.~0000000100000002-0000000000000000-0000000000000000-0123456789abcdef.vtmp";
    const std::vector<std::string> users{lookAlike, sameForm, ".old.0.tmp", "old",
                                         ".old.~0123456789abcdef-00000000.tmp"};
    for (const std::string& name : users) {
        std::ofstream(p("f/" + name)) << "user";
        ASSERT_EQ(::utimensat(at.get(), name.c_str(), kLongAgo, AT_SYMLINK_NOFOLLOW), 0);
    }

    std::set<std::string> before, after;
    testsupport::withExfatFuseRefusals([&] {
        // A writer alive, holding its temporary, quiet as long.
        NewFile living(at.get(), "living");
        ASSERT_TRUE(living.named());
        const std::string held = entryWith(entries("f"), "living");
        ASSERT_EQ(::utimensat(at.get(), held.c_str(), kLongAgo, AT_SYMLINK_NOFOLLOW), 0);
        before = entries("f");
        platform::FolderSweep::sweep(at.get());
        after = entries("f");
    });
    before.erase(oldLeftover);
    before.erase(goneLeftover);
    EXPECT_EQ(after, before) << "not exactly the killed writers' leftovers went";
    for (const std::string& name : users) EXPECT_EQ(read("f/" + name), "user") << name;
}

// A name of the form is no proof of whose it is: anyone can give a file
// such a name. One whose check was not made with the user's secret for that
// folder is left alone, as is one that is not a regular file. One that has another
// name too (a writer killed between its link and the temporary's removal)
// loses only its hidden name.
TEST_F(NewFileTest, ALeftoverOfAnotherUserIsNeverRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    folder("h");
    const UniqueFd at = openFolder("h");
    for (const char* name : {"linked", "folder", "mine"}) ASSERT_TRUE(killedWriter(at.get(), name));
    const std::string linked = entryWith(entries("h"), "linked");
    const std::string folderLike = entryWith(entries("h"), "folder");
    const std::string mine = entryWith(entries("h"), "mine");
    // Another user's file of the very form, under a name of his making.
    const std::string theirs = ".theirs.~0000000000000000-0123456789abcdef.vtmp";
    std::ofstream(p("h/" + theirs)) << "theirs";
    ASSERT_EQ(::fchownat(at.get(), theirs.c_str(), 4242, 4242, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::linkat(at.get(), linked.c_str(), at.get(), "kept elsewhere", 0), 0);
    ASSERT_EQ(::unlinkat(at.get(), folderLike.c_str(), 0), 0);
    ASSERT_EQ(::mkdirat(at.get(), folderLike.c_str(), 0700), 0);
    for (const std::string& name : {theirs, linked, folderLike, mine})
        ASSERT_EQ(::utimensat(at.get(), name.c_str(), kLongAgo, AT_SYMLINK_NOFOLLOW), 0);
    platform::FolderSweep::sweep(at.get());
    EXPECT_EQ(entries("h"), (std::set<std::string>{theirs, folderLike, "kept elsewhere"}));
    EXPECT_EQ(read("h/kept elsewhere"), "part");
}

// The first named temporary a job makes in a folder clears the folder's
// leftovers, without being asked, and the next ones do not look again.
TEST_F(NewFileTest, TheFirstNamedTemporaryOfAJobInAFolderClearsItsLeftovers) {
    folder("g");
    const UniqueFd at = openFolder("g");
    ASSERT_TRUE(killedWriter(at.get(), "x"));
    ASSERT_EQ(entries("g").size(), 1u);
    ASSERT_EQ(::utimensat(at.get(), entries("g").begin()->c_str(), kLongAgo, AT_SYMLINK_NOFOLLOW), 0);
    platform::SweptFolders swept;
    bool committed = false;
    testsupport::withExfatFuseRefusals([&] {
        NewFile a(at.get(), "a", &swept);
        committed = a.commit();
    });
    EXPECT_TRUE(committed);
    EXPECT_EQ(entries("g"), (std::set<std::string>{"a"}));

    ASSERT_TRUE(killedWriter(at.get(), "y"));
    const std::string second = entryWith(entries("g"), "y");
    ASSERT_EQ(::utimensat(at.get(), second.c_str(), kLongAgo, AT_SYMLINK_NOFOLLOW), 0);
    testsupport::withExfatFuseRefusals([&] {
        NewFile b(at.get(), "b", &swept);
        committed = b.commit();
    });
    EXPECT_TRUE(committed);
    EXPECT_EQ(entries("g"), (std::set<std::string>{"a", "b", second})) << "the folder was read again";
}

}  // namespace
