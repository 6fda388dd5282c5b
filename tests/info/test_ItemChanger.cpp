// Writing the panel's changes: only to the item shown, never over another
// item, only what changed, and every refusal said.
#include "info/ItemChanger.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "info/ExtensionFlag.h"
#include "support/CoreTestSupport.h"
#include "support/PermissionsBind.h"

using namespace info;
using coretest::TempDir;
using coretest::readFile;
using coretest::writeFile;
using platform::FolderItem;

namespace {

MainChanges unchanged(const FolderItem& item) {
    MainChanges c;
    c.locked = item.locked();
    c.name = item.name();
    c.extensionHidden = ExtensionFlag::hidden(item.path());
    c.hidden = !item.visible();
    return c;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(ItemChanger, RenameNeverReplacesAnotherItem) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp / "mine", "mine"));
    ASSERT_TRUE(writeFile(tmp / "theirs", "theirs"));
    FolderItem item(tmp / "mine");
    MainChanges c = unchanged(item);
    c.name = "theirs";
    ChangeReport r = ItemChanger::saveMain(item, ItemIdentity::of(item), c, false);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("another item already has this name"), std::string::npos) << r.refusals[0];
    EXPECT_EQ(readFile(tmp / "mine"), "mine");
    EXPECT_EQ(readFile(tmp / "theirs"), "theirs");
}

TEST(ItemChanger, RenameCarriesTheCompanionAndRefusesBadNames) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp / "doc", "d"));
    ASSERT_TRUE(writeFile(tmp / "._doc", "fork"));
    FolderItem item(tmp / "doc");
    MainChanges c = unchanged(item);
    c.name = "renamed";
    ChangeReport r = ItemChanger::saveMain(item, ItemIdentity::of(item), c, false);
    EXPECT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.item.path(), tmp / "renamed");
    EXPECT_EQ(readFile(tmp / "renamed"), "d");
    EXPECT_EQ(readFile(tmp / "._renamed"), "fork");

    for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("/"),
                            std::string("a/b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(ItemChanger::validName(bad)) << bad;
        FolderItem now(tmp / "renamed");
        MainChanges b = unchanged(now);
        b.name = bad;
        ChangeReport refused = ItemChanger::saveMain(now, ItemIdentity::of(now), b, false);
        EXPECT_EQ(refused.refusals.size(), 1u) << bad;
        EXPECT_EQ(readFile(tmp / "renamed"), "d");
    }
    EXPECT_TRUE(ItemChanger::validName("caf\xc3\xa9 \xff"));
}

TEST(ItemChanger, ActsOnlyOnTheFileShown) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp / "shown", "first", 0644));
    FolderItem item(tmp / "shown");
    const ItemIdentity shown = ItemIdentity::of(item);
    // Another file now stands at the path the panel showed.
    ASSERT_EQ(::rename((tmp / "shown").c_str(), (tmp / "moved").c_str()), 0);
    ASSERT_TRUE(writeFile(tmp / "shown", "second", 0644));

    MainChanges c = unchanged(item);
    c.name = "renamed";
    c.hidden = true;
    ChangeReport r = ItemChanger::saveMain(item, shown, c, false);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(readFile(tmp / "shown"), "second");
    EXPECT_FALSE(FolderItem(tmp / "renamed").exists());
    EXPECT_TRUE(FolderItem(tmp / "shown").visible());

    AuthorizationChanges a;
    a.mode = 0600;
    EXPECT_FALSE(ItemChanger::saveAuthorizations(item, shown, a, false).ok());
    EXPECT_EQ(modeOf(tmp / "shown"), 0644u);
    EXPECT_EQ(modeOf(tmp / "moved"), 0644u);
}

TEST(ItemChanger, VisibilityThroughTheHiddenList) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp / "a", "a"));
    ASSERT_TRUE(writeFile(tmp / ".hidden", "other\n"));
    FolderItem item(tmp / "a");
    MainChanges c = unchanged(item);
    c.hidden = true;
    EXPECT_TRUE(ItemChanger::saveMain(item, ItemIdentity::of(item), c, false).ok());
    EXPECT_FALSE(item.visible());
    EXPECT_EQ(readFile(tmp / ".hidden"), "other\na\n");
    c.hidden = false;
    EXPECT_TRUE(ItemChanger::saveMain(item, ItemIdentity::of(item), c, false).ok());
    EXPECT_TRUE(item.visible());
    EXPECT_EQ(readFile(tmp / ".hidden"), "other\n");

    ASSERT_TRUE(writeFile(tmp / ".dot", "x"));
    FolderItem dot(tmp / ".dot");
    MainChanges d = unchanged(dot);
    d.hidden = false;
    ChangeReport r = ItemChanger::saveMain(dot, ItemIdentity::of(dot), d, false);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("always hidden"), std::string::npos);
}

TEST(ItemChanger, ModeFromTheBoxesAndNothingUnchangedWritten) {
    TempDir tmp;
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
    EXPECT_TRUE(ItemChanger::saveAuthorizations(item, ItemIdentity::of(item), same, false).ok());
    EXPECT_EQ(modeOf(item.path()), 04755u);

    AuthorizationChanges boxes;
    boxes.mode = 0740;  // boxes 3, 4, 5 and 8
    EXPECT_TRUE(ItemChanger::saveAuthorizations(item, ItemIdentity::of(item), boxes, false).ok());
    EXPECT_EQ(modeOf(item.path()), 0740u);

    // Bits of boxes the user could not change stay the item's own.
    AuthorizationChanges kept;
    kept.mode = 0;
    kept.keepMask = 0100;
    EXPECT_TRUE(ItemChanger::saveAuthorizations(item, ItemIdentity::of(item), kept, false).ok());
    EXPECT_EQ(modeOf(item.path()), 0100u);

    AuthorizationChanges unknown;
    unknown.mode = 0100;
    unknown.owner = "no-such-user-of-vantorel";
    ChangeReport r = ItemChanger::saveAuthorizations(item, ItemIdentity::of(item), unknown, false);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_NE(r.refusals[0].find("no user named"), std::string::npos);
}

TEST(ItemChanger, StartupVolumeAuthorizationsAreNeverWritten) {
    TempDir tmp;
    FolderItem folder(tmp.path());
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
    AuthorizationChanges a;
    a.mode = 0777;
    EXPECT_FALSE(ItemChanger::saveAuthorizations(folder, ItemIdentity::of(folder), a, true).ok());
    EXPECT_EQ(modeOf(tmp.path()), 0700u);
}

TEST(ItemChanger, RefusalsLeaveTheItemAndSaySo) {
    TempDir tmp;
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
    ChangeReport r = ItemChanger::saveAuthorizations(item, ItemIdentity::of(item), a, false);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("The owner was not changed"), std::string::npos) << r.message();
    struct stat after {};
    ASSERT_EQ(::stat(item.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);

    MainChanges c = unchanged(item);
    c.locked = true;
    ChangeReport lock = ItemChanger::saveMain(item, ItemIdentity::of(item), c, false);
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.message().find("The lock"), std::string::npos) << lock.message();
    EXPECT_FALSE(item.locked());
}

TEST(ItemChanger, AnItemReplacedSinceItWasShownIsLeftAndTheSentenceAgrees) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp / "f", "x"));
    FolderItem item(tmp / "f");
    const ItemIdentity shown = ItemIdentity::of(item);
    // Another file under the same name, kept from reusing the first inode.
    ASSERT_TRUE(writeFile(tmp / "g", "y"));
    ASSERT_EQ(::rename((tmp / "g").c_str(), (tmp / "f").c_str()), 0);
    AuthorizationChanges a;
    a.mode = 0600;
    const ChangeReport r = ItemChanger::saveAuthorizations(item, shown, a, false);
    EXPECT_EQ(r.message(), "The authorizations were not changed: the item is no longer the one shown.");
    EXPECT_NE(modeOf(item.path()), 0600u);
    const ChangeReport m = ItemChanger::saveMain(item, shown, unchanged(item), false);
    EXPECT_EQ(m.message(), "The item was not changed: the item is no longer the one shown.");
}
