#include "platform/identity/ShownItem.h"

#include "platform/identity/HeldItem.h"
#include "platform/walking/FolderListing.h"
#include "platform/writing/TreeCopier.h"
#include "platform/writing/TreeRemover.h"
#include "support/ExfatMount.h"
#include "support/ScratchTree.h"
#include "support/SyscallRefusal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

using platform::ItemIdentity;
using platform::ShownItem;

// Our own word for an item no longer the one shown: never the kernel's ESTALE.
const platform::SystemError kNotShown = platform::SystemError::Reason::NotShown;

class Shown : public ScratchTree {
protected:
    Shown() : ScratchTree("shown") {}
    void SetUp() override {
        ScratchTree::SetUp();
        folder("root");
        folder("root/a");
        folder("root/a/b");
        file("root/a/b/f");
        folder("elsewhere");
        folder("elsewhere/b");
        file("elsewhere/b/f");
    }
    // The place of root/<rel> as a listing would have shown it now.
    ShownItem::Place placeOf(const std::string& rel) const {
        ShownItem::Place place;
        place.rootPath = p("root");
        place.rootIdentity = ItemIdentity::ofPath(p("root").c_str());
        std::size_t at = 0;
        while (at <= rel.size()) {
            const std::size_t slash = rel.find('/', at);
            place.below.push_back(rel.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            if (slash == std::string::npos) break;
            place.passed.push_back(ItemIdentity::ofPath(p("root/" + rel.substr(0, slash)).c_str()));
            at = slash + 1;
        }
        place.identity = ItemIdentity::ofPath(p("root/" + rel).c_str());
        return place;
    }
};

TEST_F(Shown, FindsOnlyTheVeryItemShown) {
    struct Case {
        const char* what;
        std::function<void()> change;  // done after the item was shown
        platform::SystemError error;
    };
    const Case cases[] = {
        {"unchanged", [] {}, 0},
        {"a folder on the way swapped for a link",
         [this] {
             ASSERT_EQ(::rename(p("root/a").c_str(), p("root/a2").c_str()), 0);
             ASSERT_EQ(::symlink(p("elsewhere").c_str(), p("root/a").c_str()), 0);
         },
         kNotShown},
        {"the file swapped for a link to another",
         [this] {
             ASSERT_EQ(::unlink(p("root/a/b/f").c_str()), 0);
             ASSERT_EQ(::symlink(p("elsewhere/b/f").c_str(), p("root/a/b/f").c_str()), 0);
         },
         kNotShown},
        {"another file moved onto the name",
         [this] { ASSERT_EQ(::rename(p("elsewhere/b/f").c_str(), p("root/a/b/f").c_str()), 0); }, kNotShown},
        {"the file deleted and made again (its inode may be reused)",
         [this] {
             ASSERT_EQ(::unlink(p("root/a/b/f").c_str()), 0);
             file("root/a/b/f");
         },
         kNotShown},
        {"the root itself replaced by another folder",
         [this] {
             ASSERT_EQ(::rename(p("root").c_str(), p("root2").c_str()), 0);
             ASSERT_EQ(::mkdir(p("root").c_str(), 0755), 0);
             ASSERT_EQ(::mkdir(p("root/a").c_str(), 0755), 0);
             ASSERT_EQ(::rename(p("root2/a/b").c_str(), p("root/a/b").c_str()), 0);
         },
         kNotShown},
        {"the file gone", [this] { ASSERT_EQ(::unlink(p("root/a/b/f").c_str()), 0); }, ENOENT},
    };
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE(c.what);
            TearDown();
            SetUp();
            const ShownItem::Place place = placeOf("a/b/f");
            ASSERT_TRUE(place.identity.known());
            // Made a moment apart, so a reused inode is told by its birth.
            ::usleep(20000);
            c.change();
            const ShownItem found = ShownItem::resolve(place);
            EXPECT_EQ(found.error(), c.error);
            EXPECT_EQ(found.valid(), c.error == 0);
            EXPECT_EQ(found.path(), p("root/a/b/f"));
            if (c.error == 0) {
                EXPECT_EQ(found.name(), "f");
            }
        }();
    }
}

TEST_F(Shown, ARowThatIsItsRootIsFoundByTheRootsPath) {
    ShownItem::Place place;
    place.rootPath = p("root");
    place.rootIdentity = place.identity = ItemIdentity::ofPath(p("root").c_str());
    EXPECT_TRUE(ShownItem::resolve(place).valid());
    ASSERT_EQ(::rename(p("root").c_str(), p("root2").c_str()), 0);
    ASSERT_EQ(::mkdir(p("root").c_str(), 0755), 0);
    EXPECT_EQ(ShownItem::resolve(place).error(), kNotShown);
}

// A stale handle is the file system's own answer (NFS gives it for an item
// gone on the server): each question passes it on as the kernel's, never as
// an item no longer the one shown.
TEST_F(Shown, AStaleHandleIsTheKernelsAnswerNeverOurs) {
    const ShownItem held = ShownItem::resolve(placeOf("a/b/f"));
    ASSERT_TRUE(held.valid());
    const platform::HeldItem item(held);
    ASSERT_TRUE(item.valid());
    struct Row {
        const char* what;
        long call;
        std::function<platform::SystemError()> ask;
    };
    const Row rows[] = {
        {"found again", SYS_openat, [this] { return ShownItem::resolve(placeOf("a/b/f")).error(); }},
        {"opened for reading", SYS_openat,
         [&] {
             platform::SystemError err;
             held.openForReading(err);
             return err;
         }},
        {"its name looked at", SYS_newfstatat, [&] { return item.stillNamed(); }},
        {"renamed", SYS_newfstatat, [&] { return platform::HeldItem(held).rename("g"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::SystemError answer;
        ASSERT_TRUE(testsupport::withSyscallRefused(row.call, ESTALE, [&] { answer = row.ask(); }));
        EXPECT_EQ(answer, ESTALE) << answer.text();
        EXPECT_EQ(answer.text(), std::strerror(ESTALE));
    }
    EXPECT_TRUE(exists("root/a/b/f"));
}

TEST_F(Shown, ANameSwappedAfterTheItemWasFoundIsNeverDeletedNorCopied) {
    // The folder is writable by another: between the finding and the act,
    // the name is given to another file of the same folder.
    file("root/a/b/other");
    const ShownItem found = ShownItem::resolve(placeOf("a/b/f"));
    ASSERT_TRUE(found.valid());
    ASSERT_EQ(::rename(p("root/a/b/f").c_str(), p("root/a/b/f-moved").c_str()), 0);
    ASSERT_EQ(::rename(p("root/a/b/other").c_str(), p("root/a/b/f").c_str()), 0);
    EXPECT_EQ(found.stillNamed(), kNotShown);

    folder("copies");
    const platform::UniqueFd copies(::open(p("copies").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto copied = platform::TreeCopier::copy(found, copies.get(), p("copies"), [](int) { return "c"; });
    EXPECT_FALSE(copied.copied);
    ASSERT_EQ(copied.notCopied.size(), 1u);
    EXPECT_EQ(copied.notCopied[0].error, kNotShown);
    EXPECT_FALSE(exists("copies/c"));

    const auto removed = platform::TreeRemover::remove(found);
    EXPECT_FALSE(removed.gone);
    ASSERT_EQ(removed.notDeleted.size(), 1u);
    EXPECT_EQ(removed.notDeleted[0].error, kNotShown);
    EXPECT_TRUE(exists("root/a/b/f"));
    EXPECT_TRUE(exists("root/a/b/f-moved"));
}

TEST_F(Shown, TheItemFoundIsDeletedAndCopiedFromItsFolderEvenIfThatFolderMoved) {
    const ShownItem found = ShownItem::resolve(placeOf("a/b/f"));
    ASSERT_TRUE(found.valid());
    // The folder moves and a link takes its place: the held folder is still the one shown.
    ASSERT_EQ(::rename(p("root/a").c_str(), p("root/a2").c_str()), 0);
    ASSERT_EQ(::symlink(p("elsewhere").c_str(), p("root/a").c_str()), 0);
    const auto copied = platform::TreeCopier::copy(found, found.folderFd(), p("root/a/b"), [](int) { return "c"; });
    EXPECT_TRUE(copied.copied);
    EXPECT_TRUE(exists("root/a2/b/c"));
    EXPECT_FALSE(exists("elsewhere/b/c"));
    EXPECT_TRUE(platform::TreeRemover::remove(found).gone);
    EXPECT_FALSE(exists("root/a2/b/f"));
    EXPECT_TRUE(exists("elsewhere/b/f"));
}

TEST_F(Shown, ReadingRefusesAnythingButTheRegularFileHeld) {
    ASSERT_EQ(::mkfifo(p("root/a/b/pipe").c_str(), 0600), 0);
    platform::SystemError err;
    EXPECT_FALSE(ShownItem::resolve(placeOf("a/b/pipe")).openForReading(err).valid());
    EXPECT_EQ(err, ENOTSUP);
    const ShownItem found = ShownItem::resolve(placeOf("a/b/f"));
    ASSERT_TRUE(found.valid());
    EXPECT_TRUE(found.openForReading(err).valid());
    ASSERT_EQ(::rename(p("elsewhere/b/f").c_str(), p("root/a/b/f").c_str()), 0);
    EXPECT_FALSE(found.openForReading(err).valid());
    EXPECT_EQ(err, kNotShown);
}

// What a command found is handed on as a hold of its own: it stays on the
// item found when another file is renamed onto the name, and when the
// finder and the first hold are gone; what was never found is never held.
TEST_F(Shown, AHoldTakenFromWhatWasFoundKeepsThatItem) {
    const ShownItem::Place place = placeOf("a/b/f");
    platform::HeldItem copy;
    {
        const ShownItem found = ShownItem::resolve(place);
        ASSERT_TRUE(found.valid());
        platform::HeldItem held(found);
        ASSERT_TRUE(held.valid());
        EXPECT_EQ(held.item().path(), p("root/a/b/f"));
        EXPECT_EQ(held.name(), "f");
        copy = held.duplicate();
    }
    file("elsewhere/planted");
    ASSERT_EQ(::rename(p("elsewhere/planted").c_str(), p("root/a/b/f").c_str()), 0);
    ASSERT_TRUE(copy.valid());
    struct stat st {};
    ASSERT_TRUE(copy.status(st));
    EXPECT_TRUE(ItemIdentity::of(copy.descriptor()).sameItem(place.identity));
    EXPECT_EQ(copy.stillNamed(), kNotShown) << "the name now leads to another file";
    const platform::HeldItem refused{ShownItem::resolve(place)};
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(refused.error(), kNotShown);
}

}  // namespace

namespace {

// A root is found again from "/" without following a link on the way: a
// folder above it swapped for a link to a folder that holds another name of
// the very same file (a hard link) leads to that other name, never held.
TEST_F(Shown, ARootIsNeverFoundThroughALinkOnTheWay) {
    ASSERT_EQ(::link(p("root/a/b/f").c_str(), p("elsewhere/b/g").c_str()), 0);
    ASSERT_EQ(::rename(p("elsewhere/b/g").c_str(), p("elsewhere/b/f2").c_str()), 0);
    ASSERT_EQ(::unlink(p("elsewhere/b/f").c_str()), 0);
    ASSERT_EQ(::rename(p("elsewhere/b/f2").c_str(), p("elsewhere/b/f").c_str()), 0);
    // The file itself became a root: shown as root/a/b/f.
    ShownItem::Place place;
    place.rootPath = p("root/a/b/f");
    place.identity = place.rootIdentity = ItemIdentity::ofPath(p("root/a/b/f").c_str());
    ASSERT_TRUE(ShownItem::resolve(place).valid());
    // Another program moves root/a/b away and puts a link to elsewhere/b there.
    ASSERT_EQ(::rename(p("root/a/b").c_str(), p("root/a/moved").c_str()), 0);
    ASSERT_EQ(::symlink(p("elsewhere/b").c_str(), p("root/a/b").c_str()), 0);
    ASSERT_TRUE(ItemIdentity::ofPath(p("elsewhere/b/f").c_str()).sameItem(place.identity))
        << "the other folder holds the very file, under its own name";
    const ShownItem found = ShownItem::resolve(place);
    EXPECT_FALSE(found.valid()) << "found through the link, in " << found.path();
    EXPECT_EQ(found.error(), kNotShown);
}

// A folder on the way replaced by another real folder (no link anywhere)
// that holds the same names, down to another name of the very file shown
// (a hard link): the walk goes on only through the folders the rows showed.
TEST_F(Shown, AFolderOnTheWayReplacedByAnotherHoldingTheSameFileLeadsNowhere) {
    folder("elsewhere/b/inner");
    ASSERT_EQ(::link(p("root/a/b/f").c_str(), p("elsewhere/b/same").c_str()), 0);
    folder("root/a/b/inner");
    const ShownItem::Place place = placeOf("a/b/inner");
    const ShownItem::Place file = placeOf("a/b/f");
    ASSERT_TRUE(ShownItem::resolve(place).valid());
    ASSERT_TRUE(ShownItem::resolve(file).valid());
    // Another program moves root/a away and moves its own folder there:
    // root/a/b/f is now another name of the very file shown.
    ASSERT_EQ(::rename(p("root/a").c_str(), p("moved").c_str()), 0);
    ASSERT_EQ(::rename(p("elsewhere").c_str(), p("root/a").c_str()), 0);
    ASSERT_EQ(::rename(p("root/a/b/same").c_str(), p("root/a/b/f").c_str()), 0);
    ASSERT_TRUE(ItemIdentity::ofPath(p("root/a/b/f").c_str()).sameItem(file.identity));
    for (const ShownItem::Place* shown : {&place, &file}) {
        SCOPED_TRACE(shown->path());
        const ShownItem found = ShownItem::resolve(*shown);
        EXPECT_FALSE(found.valid()) << "found through a folder never shown";
        EXPECT_EQ(found.error(), kNotShown);
    }
}

// A USB disk (exFAT as it mounts, through FUSE; the kernel's exfat and vfat
// alike) numbers an inode afresh each time the kernel reads it in: once the
// kernel let go of its cached ones (memory pressure, or dropped here), every
// row shown had another number, and every command on it said "no longer the
// one shown". Each row is found again; a file deleted and made again under
// its name, and a folder whose name now leads to a file, still are not.
TEST(ShownOnAUsbDisk, IsFoundAgainOnceTheKernelNumberedItAfresh) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string on = disk.path();
    ASSERT_EQ(::mkdir((on + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((on + "/sub/inner").c_str(), 0755), 0);
    std::ofstream(on + "/sub/kept.bin") << "abc";
    std::ofstream(on + "/sub/remade.txt") << "old";
    ASSERT_EQ(::mkdir((on + "/sub/became-file").c_str(), 0755), 0);
    // Files copied onto a USB disk keep the times they had.
    const struct timespec copied[2] = {{1600000000, 0}, {1600000000, 0}};
    for (const char* name : {"kept.bin", "remade.txt"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (on + "/sub/" + name).c_str(), copied, 0), 0);

    platform::SystemError error = -1;
    const std::vector<platform::FolderEntry> entries =
        platform::FolderListing::list(platform::FolderItem(on + "/sub"), false, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(entries.size(), 4u);
    const auto placeOf = [&](const std::vector<std::string>& below, const ItemIdentity& identity) {
        ShownItem::Place place;
        place.rootPath = on;
        place.rootIdentity = ItemIdentity::ofPath(on.c_str());
        place.below = below;
        place.identity = identity;
        return place;
    };
    std::vector<std::pair<std::string, ShownItem::Place>> shown;
    shown.emplace_back("sub", placeOf({"sub"}, ItemIdentity::ofPath((on + "/sub").c_str())));
    for (const platform::FolderEntry& e : entries) shown.emplace_back(e.name, placeOf({"sub", e.name}, e.identity));

    // The kernel forgets the inodes nothing holds, as under memory pressure.
    std::ofstream drop("/proc/sys/vm/drop_caches");
    if (!drop) GTEST_SKIP() << "the kernel's caches cannot be dropped here";
    drop << "2" << std::flush;
    ASSERT_TRUE(drop.good());
    int renumbered = 0;
    for (const auto& [name, place] : shown)
        renumbered += ItemIdentity::ofPath(place.path().c_str()).ino != place.identity.ino;
    ASSERT_GT(renumbered, 0) << "the disk kept its inode numbers: nothing here tells the fault";

    for (const auto& [name, place] : shown) {
        const ShownItem found = ShownItem::resolve(place);
        EXPECT_EQ(found.error(), 0) << name << " shown as inode " << place.identity.ino << ", now "
                                    << ItemIdentity::ofPath(place.path().c_str()).ino;
        EXPECT_EQ(found.valid() ? found.stillNamed() : -1, 0) << name;
    }

    ASSERT_EQ(::unlink((on + "/sub/remade.txt").c_str()), 0);
    std::ofstream(on + "/sub/remade.txt") << "new";
    ASSERT_EQ(::rmdir((on + "/sub/became-file").c_str()), 0);
    std::ofstream(on + "/sub/became-file") << "a file now";
    for (const auto& [name, place] : shown) {
        if (name != "remade.txt" && name != "became-file") continue;
        const ShownItem found = ShownItem::resolve(place);
        EXPECT_FALSE(found.valid()) << name << " found as the item shown";
        EXPECT_EQ(found.error(), kNotShown) << name;
    }
}

}  // namespace
