#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldFolder.h"
#include "platform/identity/ItemIdentity.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderListing.h"
#include "support/DeepTree.h"
#include "support/ExfatMount.h"
#include "support/PermissionsBind.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Listing : public ::testing::Test {
protected:
    // The folder at `path`, held as a row's walk holds it.
    static platform::UniqueFd held(const std::string& path) {
        return platform::UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
    }
    void file(const std::string& name, mode_t mode = 0644) {
        std::ofstream(dir + "/" + name) << "x";
        ::chmod((dir + "/" + name).c_str(), mode);
    }
    std::vector<std::string> names(bool invisible) {
        platform::SystemError error = -1;
        std::vector<std::string> out = namesIn(dir, invisible, &error);
        EXPECT_EQ(error, 0);
        return out;
    }
    static std::vector<std::string> namesIn(const std::string& folder, bool invisible, platform::SystemError* error) {
        std::vector<std::string> out;
        for (const auto& e : platform::FolderListing::list(platform::FolderItem(folder), invisible, error))
            out.push_back(e.name);
        return out;
    }
    testsupport::ScratchFolder scratch{"vantorel-listing"};
    std::string dir;
};

TEST_F(Listing, NameOrderFoldsCaseAcrossAsciiAndAccentedNames) {
    for (const char* n : {"b", "B", "a10", "A2", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "zeta", "\xff raw", "_x"})
        file(n);
    // Case folds for accented letters too; a byte that is no UTF-8 sorts last.
    const std::vector<std::string> want = {
        "_x", "a10", "A2", "B", "b", "zeta", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xff raw"};
    EXPECT_EQ(names(true), want);
}

TEST_F(Listing, KindsFromTheRecordAndTheModeWithoutFollowingLinks) {
    file("plain");
    file("tool", 0700);
    file("app.desktop");
    ::mkdir((dir + "/sub").c_str(), 0755);
    ASSERT_EQ(::symlink((dir + "/tool").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    platform::SystemError error;
    const auto entries = platform::FolderListing::list(platform::FolderItem(dir), false, &error);
    ASSERT_EQ(entries.size(), 6u);
    struct Want {
        const char* name;
        bool dir, alias, app;
    };
    const Want want[] = {{"app.desktop", false, false, true}, {"link", false, true, false},
                         {"pipe", false, false, false},       {"plain", false, false, false},
                         {"sub", true, false, false},         {"tool", false, false, true}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].name, want[i].name);
        EXPECT_EQ(entries[i].isDirectory, want[i].dir) << want[i].name;
        EXPECT_EQ(entries[i].isAlias, want[i].alias) << want[i].name;
        EXPECT_EQ(entries[i].isApplication, want[i].app) << want[i].name;
    }
}

TEST_F(Listing, CompanionsAndInvisibleNames) {
    file("doc");
    file("._doc");     // companion of a listed item: never shown
    file("._orphan");  // no owner: an ordinary invisible name
    file(".hidden");
    std::ofstream(dir + "/.hidden") << "secret\n";
    file("secret");
    EXPECT_EQ(names(false), (std::vector<std::string>{"doc"}));
    EXPECT_EQ(names(true), (std::vector<std::string>{"._orphan", ".hidden", "doc", "secret"}));
}

TEST_F(Listing, OrderHiddenRulesAndCompanionsWithNamesAShellWouldSplit) {
    for (const char* f : {"b", "A", "a", "C d", "it's", "semi;colon", "$HOME", "new\nline", "\xff\xfe", ".dot", "._b",
                          "._orphan", "hidden-one", "Zeta"})
        file(f);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/._sub").c_str(), 0755), 0);
    std::ofstream(dir + "/.hidden") << "hidden-one\r\nnot-here\n";

    const std::vector<std::string> visible = {"$HOME",     "A",          "a",   "b",    "C d",     "it's",
                                              "new\nline", "semi;colon", "sub", "Zeta", "\xff\xfe"};
    EXPECT_EQ(names(false), visible);
    // Companions of existing items stay out even when invisible items show;
    // one whose owner is gone is an ordinary file.
    const std::vector<std::string> all = {"$HOME",     "._orphan",   ".dot", ".hidden",    "A",
                                          "a",         "b",          "C d",  "hidden-one", "it's",
                                          "new\nline", "semi;colon", "sub",  "Zeta",       "\xff\xfe"};
    EXPECT_EQ(names(true), all);

    EXPECT_TRUE(platform::FolderItem(dir + "/a").visible());
    EXPECT_FALSE(platform::FolderItem(dir + "/.dot").visible());
    EXPECT_FALSE(platform::FolderItem(dir + "/hidden-one").visible());
    EXPECT_TRUE(platform::FolderItem("/").visible());
    // Listed names open: the non-UTF-8 one included.
    EXPECT_TRUE(platform::FolderItem(dir + "/" + visible.back()).exists());
}

TEST_F(Listing, ErrorsAreReportedNotSilent) {
    file("file");
    ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0755), 0);
    file("real/inside");
    ASSERT_EQ(::symlink("real", (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0755), 0);

    struct Case {
        const char* name;
        int error;
    };
    // A link to a folder is an alias: never listed through.
    const Case cases[] = {{"file", ENOTDIR}, {"link", ENOTDIR}, {"missing", ENOENT}, {"empty", 0}};
    for (const Case& c : cases) {
        platform::SystemError error = -1;
        EXPECT_TRUE(namesIn(dir + "/" + c.name, true, &error).empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(names(false).size(), 4u);
    ASSERT_EQ(::chmod((dir + "/real").c_str(), 0), 0);
    PermissionsBind bind;
    ASSERT_TRUE(bind.active()) << "cannot give up the right to read past permissions";
    platform::SystemError error = -1;
    EXPECT_TRUE(namesIn(dir + "/real", true, &error).empty());
    EXPECT_EQ(error, EACCES);
}

TEST_F(Listing, AFifoNamedHiddenNeverHangsAListing) {
    file("a");
    ASSERT_EQ(::mkfifo((dir + "/.hidden").c_str(), 0644), 0);
    // Reading the FIFO would wait for a writer forever.
    EXPECT_EQ(names(false), std::vector<std::string>{"a"});
    EXPECT_TRUE(platform::FolderItem(dir + "/a").visible());
}

TEST_F(Listing, MissingOrNotAFolderReportsTheError) {
    file("plain");
    platform::SystemError error;
    EXPECT_TRUE(platform::FolderListing::list(platform::FolderItem(dir + "/none"), true, &error).empty());
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(platform::FolderListing::list(platform::FolderItem(dir + "/plain"), true, &error).empty());
    EXPECT_EQ(error, ENOTDIR);
}

TEST_F(Listing, ManyEntriesAllListedInOrder) {
    for (int i = 0; i < 20000; ++i) {
        const std::string p = dir + "/F" + std::to_string((i * 7919) % 20000);
        const platform::UniqueFd made(::open(p.c_str(), O_CREAT | O_WRONLY, i % 3 ? 0644 : 0755));
    }
    platform::SystemError error;
    const auto entries = platform::FolderListing::list(platform::FolderItem(dir), false, &error);
    ASSERT_EQ(entries.size(), 20000u);
    for (std::size_t i = 1; i < entries.size(); ++i)
        ASSERT_TRUE(platform::folderItemDetail::nameLess(entries[i - 1].name, entries[i].name));
    int apps = 0;
    for (const auto& e : entries) apps += e.isApplication;
    EXPECT_EQ(apps, 6667);
}

}  // namespace

namespace {

// Listing in batches: the first batch is the first names in order (picked
// out before the rest is sorted), and the batches together are the whole
// listing in the same order as the listing made at once, whatever their sizes.
TEST_F(Listing, BatchesTogetherAreTheWholeListingInNameOrder) {
    std::vector<std::string> made;
    for (int i = 0; i < 300; ++i) made.push_back(std::string(1, "zAbY\xC3\xA9"[i % 4]) + std::to_string(i));
    for (const auto& n : made) file(n);
    file("\xC3\x89t\xC3\xA9");
    file(".hidden-one");
    ::mkdir((dir + "/Sub").c_str(), 0755);
    for (const bool invisible : {false, true}) {
        platform::SystemError error = -1;
        const std::vector<platform::FolderEntry> whole =
            platform::FolderListing::list(platform::FolderItem(dir), invisible, &error, false);
        ASSERT_EQ(error, 0);
        struct Sizes {
            std::size_t first, step;
        };
        for (const Sizes sizes : {Sizes{1, 1}, Sizes{7, 50}, Sizes{500, 32768}, Sizes{0, 0}}) {
            [&] {
                SCOPED_TRACE(std::to_string(sizes.first) + "/" + std::to_string(sizes.step) +
                             (invisible ? " with invisible" : ""));
                std::vector<platform::FolderEntry> got;
                std::vector<std::size_t> batchSizes;
                std::uint64_t read = 0;
                platform::FolderListing::Batches to;
                to.firstBatch = sizes.first;
                to.batchSize = sizes.step;
                to.reading = [&](std::uint64_t n) { read = n; };
                to.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t total) {
                    EXPECT_EQ(total, whole.size());
                    batchSizes.push_back(batch.size());
                    got.insert(got.end(), batch.begin(), batch.end());
                    return true;
                };
                ASSERT_EQ(platform::FolderListing::listInBatches(held(dir).get(), invisible, to), 0);
                EXPECT_GE(read, whole.size()) << "every record read is told";
                ASSERT_EQ(got.size(), whole.size());
                for (std::size_t i = 0; i < whole.size(); ++i) {
                    EXPECT_EQ(got[i].name, whole[i].name) << i;
                    EXPECT_EQ(got[i].isDirectory, whole[i].isDirectory) << i;
                    EXPECT_EQ(got[i].identity.ino, whole[i].identity.ino) << i;
                }
                ASSERT_FALSE(batchSizes.empty());
                EXPECT_EQ(batchSizes.front(), std::max<std::size_t>(1, std::min(sizes.first, whole.size())));
            }();
        }
    }
}

TEST_F(Listing, BatchesStopWhenAskedAndAFailureHandsNothingOver) {
    for (int i = 0; i < 20; ++i) file("f" + std::to_string(i));
    int batches = 0;
    platform::FolderListing::Batches to;
    to.firstBatch = 3;
    to.batchSize = 4;
    to.batch = [&](std::vector<platform::FolderEntry>&, std::uint64_t) { return ++batches < 2; };
    EXPECT_EQ(platform::FolderListing::listInBatches(held(dir).get(), true, to), 0);
    EXPECT_EQ(batches, 2);
    batches = 0;
    // A folder held, then deleted: nothing to read in it.
    ASSERT_EQ(::mkdir((dir + "/gone").c_str(), 0755), 0);
    const platform::UniqueFd gone = held(dir + "/gone");
    ASSERT_EQ(::rmdir((dir + "/gone").c_str()), 0);
    EXPECT_EQ(platform::FolderListing::listInBatches(gone.get(), true, to), ENOENT);
    EXPECT_EQ(batches, 0);
}

}  // namespace

namespace {

// A folder row's listing reads the folder held, whatever its path leads to
// by then: swapped for a link or a file after it was found, it still lists
// the folder found, never the other one. (That it is found only while it is
// the folder shown is the walk's rule: test_ShownItem.)
TEST_F(Listing, AHeldFolderIsListedWhateverItsPathLeadsToNow) {
    ASSERT_EQ(::mkdir((dir + "/elsewhere").c_str(), 0755), 0);
    file("elsewhere/planted");
    for (const bool byLink : {true, false}) {
        SCOPED_TRACE(byLink ? "a link" : "a file");
        const std::string shownPath = dir + "/shown";
        ASSERT_EQ(::mkdir(shownPath.c_str(), 0755), 0);
        file("shown/mine", 0755);
        const platform::UniqueFd shown = held(shownPath);
        ASSERT_EQ(::rename(shownPath.c_str(), (dir + "/moved").c_str()), 0);
        if (byLink) ASSERT_EQ(::symlink("elsewhere", shownPath.c_str()), 0);
        else
            file("shown");
        std::vector<std::string> got;
        platform::FolderListing::Batches to;
        std::vector<platform::FolderEntry> entries;
        to.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t) {
            entries.insert(entries.end(), batch.begin(), batch.end());
            return true;
        };
        ASSERT_EQ(platform::FolderListing::listInBatches(shown.get(), true, to), 0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "mine");
        EXPECT_EQ(platform::FolderListing::readExecuteBits(shown.get(), entries), (std::vector<std::size_t>{0}));
        ASSERT_EQ(::unlink(shownPath.c_str()), 0);
        ASSERT_EQ(::unlink((dir + "/moved/mine").c_str()), 0);
        ASSERT_EQ(::rmdir((dir + "/moved").c_str()), 0);
    }
}

// A USB disk as it mounts (exFAT through FUSE): its directory records carry
// no inode number (FUSE's "unknown" one), so an entry known by its record
// was never found again as the item shown: every regular file's row failed
// Infos, Hexa, Save hexadecimal, Duplicate and Delete with "no longer the
// one shown". Each entry, listed whole, without its execute bits or in
// batches, is the item its name leads to.
TEST_F(Listing, OnAUsbDiskEachEntryIsTheItemItsNameLeadsTo) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const std::string on = disk.path();
    std::ofstream(on + "/sample.bin") << "abc";
    std::ofstream(on + "/notes.txt") << "notes";
    ASSERT_EQ(::mkdir((on + "/folder").c_str(), 0755), 0);
    const platform::UniqueFd dirfd(::open(on.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirfd);
    const auto expectFoundAgain = [&](const char* how, const std::vector<platform::FolderEntry>& entries) {
        SCOPED_TRACE(how);
        ASSERT_EQ(entries.size(), 3u);
        for (const platform::FolderEntry& e : entries)
            EXPECT_TRUE(e.identity.sameItem(platform::ItemIdentity::at(dirfd.get(), e.name.c_str())))
                << e.name << " listed as inode " << e.identity.ino << ", found again as inode "
                << platform::ItemIdentity::at(dirfd.get(), e.name.c_str()).ino;
    };
    platform::SystemError error = -1;
    expectFoundAgain("listed whole", platform::FolderListing::list(platform::FolderItem(on), false, &error));
    EXPECT_EQ(error, 0);
    expectFoundAgain("without execute bits",
                     platform::FolderListing::list(platform::FolderItem(on), false, &error, false));
    // As the save dialog and the choosers list the folder they hold.
    expectFoundAgain("held, as a dialog lists it",
                     platform::FolderListing::list(platform::HeldFolder::open(on), false, &error));
    std::vector<platform::FolderEntry> batches;
    platform::FolderListing::Batches to;
    to.firstBatch = 1;
    to.batchSize = 1;
    to.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t) {
        batches.insert(batches.end(), batch.begin(), batch.end());
        return true;
    };
    EXPECT_EQ(platform::FolderListing::listInBatches(dirfd.get(), false, to), 0);
    expectFoundAgain("in batches", batches);
}

}  // namespace
