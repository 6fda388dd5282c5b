/*
 * Tests FolderListing::list, which reads a folder into entries carrying a name and folder, alias
 * and application flags. Entries come back sorted by name, invisible names are included on
 * request, and errors are reported through an int pointer. Each test fills a fresh folder under
 * /tmp with files of chosen modes. It then compares the result with FolderItem's own child order,
 * with nameLess, or with fixed expectations.
 */
#include "platform/system/FolderItem.h"
#include "support/DeepTree.h"
#include "platform/system/FolderListing.h"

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
    void SetUp() override {
        char tmpl[] = "/tmp/vantorel-listing-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { coretest::removeTree(dir); }
    // chmod runs after creation so the umask cannot narrow the requested mode.
    void file(const std::string& name, mode_t mode = 0644) {
        std::ofstream(dir + "/" + name) << "x";
        ::chmod((dir + "/" + name).c_str(), mode);
    }
    std::vector<std::string> names(bool invisible) {
        std::vector<std::string> out;
        // Starting at -1 proves that list itself wrote the 0.
        int error = -1;
        for (const auto& e : platform::FolderListing::list(platform::FolderItem(dir), invisible, &error))
            out.push_back(e.name);
        EXPECT_EQ(error, 0);
        return out;
    }
    std::string dir;
};

TEST_F(Listing, NameOrderFoldsCaseAcrossAsciiAndAccentedNames) {
    // The names include an invalid UTF-8 byte and accented capitals. Whatever order results must
    // equal children(true) exactly, with "_x" first.
    for (const char* n : {"b", "B", "a10", "A2", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "zeta", "\xff raw", "_x"})
        file(n);
    // The same order as the item's own listing, which the rest of the program uses.
    std::vector<std::string> want;
    for (const auto& c : platform::FolderItem(dir).children(true)) want.push_back(c.name());
    EXPECT_EQ(names(true), want);
    EXPECT_EQ(names(true).front(), "_x");
}

// "link" points at the executable "tool" yet is an alias and not an application, because the link
// is not followed. The fifo is neither a folder nor an application. "app.desktop" and the 0700
// "tool" both count as applications.
TEST_F(Listing, KindsFromTheRecordAndTheModeWithoutFollowingLinks) {
    file("plain");
    file("tool", 0700);
    file("app.desktop");
    ::mkdir((dir + "/sub").c_str(), 0755);
    ASSERT_EQ(::symlink((dir + "/tool").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    int error = 0;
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
    // The .hidden file names items to hide, so "secret" appears only when invisible names are
    // asked for, while "._doc" stays hidden even then because "doc" exists.
    std::ofstream(dir + "/.hidden") << "secret\n";
    file("secret");
    EXPECT_EQ(names(false), (std::vector<std::string>{"doc"}));
    EXPECT_EQ(names(true), (std::vector<std::string>{"._orphan", ".hidden", "doc", "secret"}));
}

TEST_F(Listing, MissingOrNotAFolderReportsTheError) {
    file("plain");
    int error = 0;
    // The same error variable is reused, and each call must overwrite it with its own errno.
    EXPECT_TRUE(platform::FolderListing::list(platform::FolderItem(dir + "/none"), true, &error).empty());
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(platform::FolderListing::list(platform::FolderItem(dir + "/plain"), true, &error).empty());
    EXPECT_EQ(error, ENOTDIR);
}

TEST_F(Listing, ManyEntriesAllListedInOrder) {
    for (int i = 0; i < 20000; ++i) {
        // 7919 shares no factor with 20000, so i*7919 mod 20000 visits each number once: 20000
        // distinct names, created out of order.
        const std::string p = dir + "/F" + std::to_string((i * 7919) % 20000);
        ::close(::open(p.c_str(), O_CREAT | O_WRONLY, i % 3 ? 0644 : 0755));
    }
    int error = 0;
    const auto entries = platform::FolderListing::list(platform::FolderItem(dir), false, &error);
    ASSERT_EQ(entries.size(), 20000u);
    for (std::size_t i = 1; i < entries.size(); ++i)
        ASSERT_TRUE(platform::folderitem_detail::nameLess(entries[i - 1].name, entries[i].name));
    int apps = 0;
    for (const auto& e : entries) apps += e.isApplication;
    // Files with i divisible by 3 get 0755; there are 6667 such i in 0..19999, and each marks one
    // application.
    EXPECT_EQ(apps, 6667);
}

} // namespace
