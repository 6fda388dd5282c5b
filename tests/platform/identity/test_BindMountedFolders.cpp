// A folder of the same file system bound inside a tree has the tree's
// device: only its mount tells it apart. Each walk must stop there, whether
// the kernel names the mount or the mount table has to. The binds are made
// for real, in a child with mounts of its own.
#include "platform/identity/FileSystemPlace.h"
#include "platform/identity/MountTable.h"
#include "platform/search/QueryParser.h"
#include "platform/search/SearchWalk.h"
#include "platform/walking/FolderSizeWalker.h"
#include "platform/writing/TreeCopier.h"
#include "platform/writing/TreeRemover.h"
#include "support/PermissionsBind.h"
#include "support/PrivateMounts.h"
#include "support/ScratchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::FileSystemPlace;
using platform::FolderSizeWalker;
using testsupport::bindFolder;
using testsupport::inPrivateMounts;

// Where the walks learn a folder's mount from.
enum class MountSource { Kernel, MountTable };

std::string describe(MountSource s) { return s == MountSource::Kernel ? "statx" : "mount table"; }

// A tree with an empty folder "mnt" in it, and a folder outside the tree on
// the same file system, with precious content, to bind there.
class BoundInside : public ScratchTree, public ::testing::WithParamInterface<MountSource> {
protected:
    BoundInside() : ScratchTree("bind") {}
    void SetUp() override {
        ScratchTree::SetUp();
        folder("top");
        folder("top/sub");
        folder("top/mnt");
        folder("outside");
        folder("outside/inner");
        std::ofstream(p("top/own.txt")) << std::string(100, 'o');
        std::ofstream(p("top/sub/deeper.txt")) << std::string(10, 'd');
        std::ofstream(p("outside/precious.txt")) << std::string(5000, 'p');
        std::ofstream(p("outside/inner/more.txt")) << std::string(700, 'm');
    }

    // Runs `walk` in a child where "outside" is bound at "top/mnt" and the
    // walks take their mounts from the source under test.
    std::string withBind(const std::function<std::string()>& walk) {
        const MountSource source = GetParam();
        return inPrivateMounts([&]() -> std::string {
            if (std::string err = bindFolder(p("outside"), p("top/mnt")); !err.empty()) return "setup: " + err;
            struct stat top, mnt;
            if (::stat(p("top").c_str(), &top) != 0 || ::stat(p("top/mnt/precious.txt").c_str(), &mnt) != 0 ||
                top.st_dev != mnt.st_dev)
                return "setup: the bind is not of the tree's own device";
            FileSystemPlace::setMountTableOnly(source == MountSource::MountTable);
            return walk();
        });
    }
};

TEST_P(BoundInside, FolderSizeLeavesTheBoundFolderOut) {
    struct Case {
        int threads, maxOpen;
    };
    // One thread and many; descriptors enough, and so few that folders are
    // reopened from the start.
    const Case cases[] = {{1, 128}, {4, 128}, {1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(GetParam()) + ", " + std::to_string(c.threads) + " threads, " +
                     std::to_string(c.maxOpen) + " descriptors");
        const std::string answer = withBind([&] {
            FolderSizeWalker::Options o;
            o.threads = c.threads;
            o.maxOpenDescriptors = c.maxOpen;
            const auto r = FolderSizeWalker::walk(p("top"), o);
            return "complete=" + std::to_string(r.complete()) + " files=" + std::to_string(r.files) +
                   " fileBytes=" + std::to_string(r.fileBytes) + " folders=" + std::to_string(r.folders);
        });
        // own.txt and sub/deeper.txt; top and sub.
        EXPECT_EQ(answer, "complete=1 files=2 fileBytes=110 folders=2");
    }
}

TEST_P(BoundInside, SearchFindsTheBoundFolderButNothingInIt) {
    const auto everything = platform::QueryParser::parse(R"~(kMDItemDisplayName="*")~");
    for (const unsigned threads : {1u, 4u}) {
        // Folders opened from their parent's descriptor, and reopened from the root.
        for (const int maxOpen : {256, 0}) {
            SCOPED_TRACE(describe(GetParam()) + ", " + std::to_string(threads) + " threads, " +
                         std::to_string(maxOpen) + " open folders");
            const std::string answer = withBind([&] {
                platform::SearchWalkOptions o;
                o.roots = {p("top")};
                o.threads = threads;
                o.maxOpenFolders = maxOpen;
                std::string out;
                const auto hits = platform::SearchWalk::run(everything, o);
                for (size_t i = 0; i < hits.size(); ++i) out += hits.path(i).substr(p("top").size() + 1) + ";";
                return out;
            });
            EXPECT_EQ(answer, "mnt;own.txt;sub;sub/deeper.txt;");
        }
    }
}

TEST_P(BoundInside, DeleteStopsAtTheBoundFolderAndLeavesItsContent) {
    const std::string answer = withBind([&] {
        const auto r = platform::TreeRemover::remove(p("top"));
        std::string out = "gone=" + std::to_string(r.gone);
        for (const auto& f : r.notDeleted)
            out += " " + f.path.substr(dir.size() + 1) + (f.error == EBUSY ? ":EBUSY" : ":" + f.error.text());
        return out;
    });
    SCOPED_TRACE(describe(GetParam()));
    EXPECT_EQ(answer, "gone=0 top/mnt:EBUSY");
    EXPECT_TRUE(read("outside/precious.txt") == std::string(5000, 'p')) << "the bound folder's files were deleted";
    EXPECT_TRUE(read("outside/inner/more.txt") == std::string(700, 'm')) << "the bound folder's folders were deleted";
    EXPECT_FALSE(exists("top/own.txt"));
    EXPECT_FALSE(exists("top/sub"));
}

TEST_P(BoundInside, DuplicateLeavesTheBoundFolderOutAndSaysSo) {
    const std::string answer = withBind([&] {
        const auto r = platform::TreeCopier::copy(p("top"), dir, [](int) { return std::string("top copy"); });
        std::string out = "copied=" + std::to_string(r.copied);
        for (const auto& f : r.notCopied)
            out += " " + f.path.substr(dir.size() + 1) + (f.error == EXDEV ? ":EXDEV" : ":" + f.error.text());
        return out;
    });
    SCOPED_TRACE(describe(GetParam()));
    EXPECT_EQ(answer, "copied=1 top/mnt:EXDEV");
    EXPECT_FALSE(exists("top copy/mnt"));
    EXPECT_EQ(read("top copy/own.txt"), std::string(100, 'o'));
    EXPECT_EQ(read("top copy/sub/deeper.txt"), std::string(10, 'd'));
}

// A folder bound elsewhere is still a folder of the tree it comes from: a
// copy made into it lands inside the source, however the binding's own
// mount point climbs. Each case binds, copies the tree "top" into the
// target folder, and tells whether the copy was refused and what the
// target holds afterwards.
TEST_P(BoundInside, DuplicateIntoABindOfItsOwnFolderIsRefused) {
    folder("elsewhere");
    folder("elsewhere/deep");
    folder("top/sub/leaf");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> binds;  // source, then where, in order
        const char* target;
        bool intoItself;
    } cases[] = {
        {"a bind of a folder in the tree", {{"top/sub", "outside/inner"}}, "outside/inner", true},
        {"a bind of a folder deep in the tree", {{"top/sub/leaf", "elsewhere/deep"}}, "elsewhere/deep", true},
        {"a bind of a bind of a folder in the tree",
         {{"top/sub", "outside/inner"}, {"outside/inner", "elsewhere/deep"}},
         "elsewhere/deep",
         true},
        {"a folder inside a bind of a folder in the tree", {{"top/sub", "outside/inner"}}, "outside/inner/leaf", true},
        {"a bind of the tree itself", {{"top", "outside/inner"}}, "outside/inner", true},
        {"a bind of a folder outside the tree", {{"outside", "elsewhere/deep"}}, "elsewhere/deep/inner", false},
    };
    const MountSource source = GetParam();
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE(describe(source) + ": " + c.what);
            const std::string answer = inPrivateMounts([&]() -> std::string {
                for (const auto& [from, at] : c.binds)
                    if (std::string err = bindFolder(p(from), p(at)); !err.empty()) return "setup: " + err;
                FileSystemPlace::setMountTableOnly(source == MountSource::MountTable);
                const auto r =
                    platform::TreeCopier::copy(p("top"), p(c.target), [](int) { return std::string("top copy"); });
                struct stat st;
                const bool made = ::lstat((p(c.target) + "/top copy").c_str(), &st) == 0;
                return "intoItself=" + std::to_string(r.intoItself) + " made=" + std::to_string(made);
            });
            ASSERT_EQ(answer.rfind("setup:", 0), std::string::npos) << answer;
            EXPECT_EQ(answer, c.intoItself ? "intoItself=1 made=0" : "intoItself=0 made=1");
            // A copy refused leaves nothing in the tree; a copy made goes, so
            // the next case copies the tree as it was.
            for (const char* rel : {"top/top copy", "top/sub/top copy", "top/sub/leaf/top copy"})
                EXPECT_EQ(exists(rel), false) << rel;
            for (const char* rel : {"top/top copy", "top/sub/top copy", "top/sub/leaf/top copy",
                                    "outside/inner/top copy", "elsewhere/deep/top copy"})
                if (exists(rel)) coretest::removeTree(p(rel));
        }();
    }
}

// A folder bound from a place the user may not search (a folder of theirs
// bound out of a locked one): whether it lies inside the tree copied cannot
// be told, so the copy is not made, and it is not called a copy into itself.
TEST_P(BoundInside, DuplicateIntoABindFromAFolderTheUserCannotSearchIsRefusedAsUndecided) {
    folder("vault");
    folder("vault/theirs");
    folder("vault/theirs/inner");
    folder("pub");
    const MountSource source = GetParam();
    const std::string answer = inPrivateMounts([&]() -> std::string {
        if (std::string err = bindFolder(p("vault/theirs"), p("pub")); !err.empty()) return "setup: " + err;
        if (::chmod(p("vault").c_str(), 0) != 0) return "setup: chmod";
        FileSystemPlace::setMountTableOnly(source == MountSource::MountTable);
        PermissionsBind bind;
        if (!bind.active()) return "setup: capabilities";
        const auto r =
            platform::TreeCopier::copy(p("top"), p("pub/inner"), [](int) { return std::string("top copy"); });
        struct stat st;
        const bool made = ::lstat(p("pub/inner/top copy").c_str(), &st) == 0;
        return "intoItself=" + std::to_string(r.intoItself) + " unknown=" + std::to_string(r.placeUnknown) +
               " made=" + std::to_string(made);
    });
    ::chmod(p("vault").c_str(), 0755);
    ASSERT_EQ(answer.rfind("setup:", 0), std::string::npos) << answer;
    EXPECT_EQ(answer, "intoItself=0 unknown=1 made=0");
}

INSTANTIATE_TEST_SUITE_P(Walks, BoundInside, ::testing::Values(MountSource::Kernel, MountSource::MountTable),
                         [](const auto& info) {
                             return info.param == MountSource::Kernel ? std::string("Statx")
                                                                      : std::string("MountTable");
                         });

// The mount table's answer for a folder is the kernel's, for the tree, a
// folder bound in it and a folder below that.
class MountTableOfThisSystem : public ScratchTree {
protected:
    MountTableOfThisSystem() : ScratchTree("mounttable") {}
};

TEST_F(MountTableOfThisSystem, NamesTheMountTheKernelNames) {
    folder("top");
    folder("top/mnt");
    folder("outside");
    folder("outside/inner");
    const std::string answer = inPrivateMounts([&]() -> std::string {
        if (std::string err = bindFolder(p("outside"), p("top/mnt")); !err.empty()) return "setup: " + err;
        const auto table = platform::MountTable::readSystem();
        std::string out;
        for (const char* rel : {"top", "top/mnt", "top/mnt/inner"}) {
            struct statx sx;
            if (::statx(AT_FDCWD, p(rel).c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0 ||
                !(sx.stx_mask & STATX_MNT_ID))
                return "setup: the kernel names no mount";
            char real[PATH_MAX];
            if (!::realpath(p(rel).c_str(), real)) return "setup: no real path";
            const auto id = table.mountIdOf(real);
            out += std::string(rel) + (id == sx.stx_mnt_id ? ":same "
                                                           : ":differs(" + std::to_string(id) + " vs " +
                                                                 std::to_string(sx.stx_mnt_id) + ") ");
        }
        return out;
    });
    EXPECT_EQ(answer, "top:same top/mnt:same top/mnt/inner:same ");
}

TEST(MountTable, TheDeepestMountInEffectHoldsAPath) {
    // id parent major:minor root mount-point options ... - type source options
    const std::string text =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 21 0:5 / /home rw - ext4 /dev/sda2 rw\n"
        "31 30 8:1 /srv /home/a\\040b rw - ext4 /dev/sda1 rw\n"
        "32 21 0:9 / /mnt/x rw - tmpfs tmpfs rw\n"
        "33 32 0:10 / /mnt/x/y rw - tmpfs tmpfs rw\n"
        "34 21 0:11 / /mnt/x rw - tmpfs tmpfs rw\n"
        "not a mount line\n"
        "0 21 0:12 / /nowhere rw - tmpfs tmpfs rw\n"
        "35 21 0:13 / relative rw - tmpfs tmpfs rw\n"
        "36 21 0:14 / /hom rw - tmpfs tmpfs rw\n";
    const auto table = platform::MountTable::fromMountInfo(text);
    struct Case {
        const char* path;
        std::uint64_t id;
    };
    const Case cases[] = {
        {"/", 21},           {"/etc/passwd", 21}, {"/home", 30},
        {"/home/user", 30},  {"/home/a b", 31},                        // the point's escaped space
        {"/home/a b/c", 31}, {"/home/a bc", 30},                       // a name that only begins like the point
        {"/homey", 21},      {"/hom", 36},        {"/mnt/x/y/z", 34},  // y was mounted in the x that 34 now hides
        {"/mnt/x", 34},      {"/nowhere", 21},                         // a line with no valid ID is no mount
    };
    for (const Case& c : cases) EXPECT_EQ(table.mountIdOf(c.path), c.id) << c.path;
    EXPECT_EQ(platform::MountTable::fromMountInfo("garbage\n").mountIdOf("/"), 0u);
    // What each mount shows of its file system, for climbing out of a bind.
    const auto* bound = table.find(31);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->device, "8:1");
    EXPECT_EQ(bound->root, "/srv");
    EXPECT_EQ(bound->point, "/home/a b");
    EXPECT_EQ(table.find(32), nullptr) << "hidden by the later mount at its point";
    EXPECT_EQ(table.find(999), nullptr);
}

}  // namespace
