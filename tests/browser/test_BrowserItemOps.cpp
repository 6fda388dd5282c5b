/*
 * Exercises the commands the main window runs on items: Delete and multiple Delete with their
 * confirmation sheet, Duplicate beside the item or onto the desktop, the hexadecimal dump saved to
 * a file, and renames saved from the information panel. Each test checks the files on disk, the
 * rows left in the tree, the selection and flags, and the messages shown. ItemOps fixes the
 * duplicate stamp at day 346 and a tick of its own, so copies get names known in advance, and
 * answerSheet must be called before the command that opens the sheet. A parameterised suite checks
 * that failure messages give the program's own reasons and never an errno's text.
 */
#include "BrowserFixture.h"

#include "app/MyMenu.h"
#include "app/TheToolBar.h"
#include "browser/DuplicateStamp.h"
#include "browser/ItemOperations.h"
#include "info/InfosContent.h"
#include "info/ItemChanger.h"
#include "panels/PanelPresentation.h"
#include "platform/identity/FileSystemPlace.h"
#include "platform/qt/FolderEntriesPane.h"
#include "platform/qt/SpecialFolders.h"
#include "support/ExfatMount.h"
#include "support/OnDisk.h"
#include "support/PermissionsBind.h"
#include "support/SyscallRefusal.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

void cancelModalWatchers();

using browser::DuplicateStamp;
using browser::NodePicture;
using browser::TreeNode;
using browser::TreeNodePtr;

namespace {

using testsupport::exists;
using testsupport::readAll;

class ItemOps : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // The stamp source returns day 346 and reads the member tick at each call, so copies are
        // named "_346-512" unless a test changes tick.
        DuplicateStamp::setSource([] { return 346; }, [this] { return tick; });
    }
    void TearDown() override {
        // Both stamp sources are cleared before the fixture's own teardown.
        DuplicateStamp::setSource(nullptr, nullptr);
        BrowserFixture::TearDown();
    }
    // Answers the next confirmation sheet with the button captioned `caption`,
    // keeping what it said.
    void answerSheet(const QString& caption) {
        // The handler runs when a MessageDialog becomes modal: it records the question, the
        // explanation, every button caption and the default one, then presses the matching button.
        whenModal("MessageDialog", [this, caption](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            sheetText = box->text();
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            // A box with no label of that name counts as markup, as does a label that would render
            // rich text, so either makes the markup check fail.
            sheetAsMarkup = !label || (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text()));
            sheetExplanation = box->informativeText();
            for (QAbstractButton* b : box->buttons()) {
                sheetButtons << b->text();
                // defaultButton returns a QPushButton, hence the cast before comparing it with
                // each button.
                if (static_cast<QAbstractButton*>(box->defaultButton()) == b) sheetDefault = b->text();
            }
            // Buttons are pressed only after all captions are recorded; a caption matching no
            // button presses nothing and leaves the sheet open.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption) b->click();
        });
    }
    std::uint32_t tick = 512;
    QString sheetText, sheetExplanation, sheetDefault;
    bool sheetAsMarkup = false;
    QStringList sheetButtons;
};

TEST_F(ItemOps, DeleteAsksThenRemovesTheFileAndItsRow) {
    file("notes.txt", 3);
    openOn();
    expand(rootNode());
    click(child(rootNode(), "notes.txt"));
    w->infosSwitch().open();
    answerSheet("Delete");
    // Delete acts on the current item that the click made.
    w->DeleteItem(*w->MyFolderItem);
    settle();
    EXPECT_EQ(sheetText, "Do you really want to delete the file 'notes.txt' ?");
    EXPECT_EQ(sheetExplanation, QString::fromUtf8("Warning\u2026 If you confirm, deleted data will be lost."));
    EXPECT_EQ(sheetButtons, (QStringList{"Cancel", "Delete"}));
    // Cancel is the default button, so confirming takes an explicit press on Delete.
    EXPECT_EQ(sheetDefault, "Cancel");
    EXPECT_FALSE(exists(path("notes.txt")));
    EXPECT_TRUE(rootNode()->children.empty());
    // Deleting the item the information panel shows closes that panel.
    EXPECT_FALSE(w->infosSwitch().isOpen());
    EXPECT_TRUE(desktop.alerts.events.empty());
}

TEST_F(ItemOps, CancelChangesNothing) {
    folder("Tool.app");
    openOn();
    expand(rootNode());
    w->infosSwitch().open();
    answerSheet("Cancel");
    // The item is built from its path, not from a highlighted row.
    w->DeleteItem(platform::FolderItem(path("Tool.app")));
    settle();
    EXPECT_EQ(sheetText, "Do you really want to delete the folder 'Tool.app' ?");
    EXPECT_TRUE(exists(path("Tool.app")));
    EXPECT_EQ(rootNode()->children.size(), 1u);
    // A cancelled Delete leaves the information panel open.
    EXPECT_TRUE(w->infosSwitch().isOpen());
}

// A message names an item as its row does: a line feed, BEL, a tab, U+009C
// and a byte that is no UTF-8 each as its escape, never the characters
// themselves, which broke the line, showed as nothing or as U+FFFD.
TEST_F(ItemOps, TheQuestionNamesTheItemAsItsRowShowsIt) {
    const std::string name = "-nl\nbel\a tab\t c1\xc2\x9c byte\xff end";
    const QString shown = "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF end";
    file(name, 3);
    openOn();
    expand(rootNode());
    click(child(rootNode(), name));
    // The row's text and the question below use the same escaped form of the name.
    EXPECT_EQ(child(rootNode(), name)->text, shown);
    answerSheet("Cancel");
    w->DeleteItem(*w->MyFolderItem);
    settle();
    EXPECT_EQ(sheetText, "Do you really want to delete the file '" + shown + "' ?");
    EXPECT_TRUE(exists(path(name)));
}

// A name that looks like markup is shown as the characters it holds: the
// question took "<b>" for a tag, and showed the rest of it in bold.
TEST_F(ItemOps, TheQuestionShowsANameThatLooksLikeMarkupAsItIs) {
    file("<b>bold", 3);
    openOn();
    expand(rootNode());
    click(child(rootNode(), "<b>bold"));
    answerSheet("Cancel");
    w->DeleteItem(*w->MyFolderItem);
    settle();
    EXPECT_EQ(sheetText, "Do you really want to delete the file '<b>bold' ?");
    EXPECT_FALSE(sheetAsMarkup);
}

TEST_F(ItemOps, DeleteFolderKeepsWhatALinkPointsTo) {
    folder("outside");
    file("outside/precious", 5);
    folder("victim");
    folder("victim/inner");
    file("victim/inner/x");
    // A link inside the folder points to a folder outside it holding data that must survive.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("victim/link").c_str()), 0);
    openOn();
    expand(rootNode());
    answerSheet("Delete");
    w->DeleteItem(platform::FolderItem(path("victim")));
    settle();
    EXPECT_FALSE(exists(path("victim")));
    // The outside file keeps its contents, so the link was removed, not followed.
    EXPECT_EQ(readAll(path("outside/precious")), "xxxxx");
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"outside"}));
}

TEST_F(ItemOps, MultipleDeleteSkipsAVolumeDeletesTheRestAndSaysWhat) {
    folder("dir");
    file("dir/own-child");
    file("loose");
    openOn();
    expand(rootNode());
    const TreeNodePtr dir = child(rootNode(), "dir");
    expand(dir);
    expand(rootNode());  // the last expanded folder is the root again
    // The folder and its own child, a file, and a volume.
    const TreeNodePtr volume = TreeNode::make("/", NodePicture::HardDisk, true, platform::FolderItem("/"));
    w->MyCollection = {child(rootNode(), "dir"), volume, child(rootNode(), "loose")};
    // The folder's own child is added after the folder; it is gone with the folder by the time its
    // turn comes.
    w->MyCollection.push_back(child(dir, "own-child"));
    answerSheet("Delete");
    w->MultipleDeleteItem();
    settle();
    EXPECT_EQ(sheetText, "Several items are selected. Do you really want to delete them ?");
    EXPECT_EQ(sheetExplanation, QString::fromUtf8("Warning\u2026 If you confirm, data deleted will be lost."));
    EXPECT_FALSE(exists(path("dir")));
    EXPECT_FALSE(exists(path("loose")));
    EXPECT_TRUE(exists("/"));
    EXPECT_TRUE(rootNode()->children.empty());
    EXPECT_TRUE(w->MyCollection.empty());
    ASSERT_EQ(desktop.alerts.messages.size(), 1u) << "the inner item already gone is no failure";
    // The single message names only "/", with its reason in parentheses.
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("This item could not be deleted:\n/ ("))
        << desktop.alerts.messages[0].toStdString();
}

TEST_F(ItemOps, DeletingAVolumeAsTheRootKeepsItsRowAndSaysWhy) {
    // "/" made the root by a drop and by the folder dialog.
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "chosen");
        if (dropped) {
            openOn();
            // Dropping "/" and opening on "/" both make it the only root.
            w->MyTreeList_DropObject(nullptr, {"/"});
        } else {
            openOn("/");
        }
        ASSERT_EQ(w->tree()->model()->rootCount(), 1);
        ASSERT_EQ(rootNode()->ItemData.path(), "/");
        desktop.alerts.events.clear();
        answerSheet("Delete");
        w->DeleteItem(rootNode()->ItemData);
        settle();
        EXPECT_EQ(sheetText, "Do you really want to delete the folder '/' ?");
        // The refused volume keeps its row, and the refusal comes with a beep.
        ASSERT_EQ(w->tree()->model()->rootCount(), 1) << "the row stays";
        EXPECT_EQ(rootNode()->ItemData.path(), "/");
        ASSERT_EQ(desktop.alerts.events.size(), 2u);
        EXPECT_EQ(desktop.alerts.events[0], "beep");
        EXPECT_TRUE(desktop.alerts.events[1].startsWith("This item could not be deleted:\n/ ("))
            << desktop.alerts.events[1].toStdString();
    }
}

TEST_F(ItemOps, TheRowStaysWhenTheItemIsNotGone) {
    // A read-only folder keeps what is in it, and so keeps itself.
    struct Case {
        const char* selected;
        const char* refused;  // what the message names
    };
    // Deleting the read-only folder fails at the file inside it, so in both cases the message
    // names "box/kept.txt".
    for (const Case c : {Case{"box/kept.txt", "box/kept.txt"}, Case{"box", "box/kept.txt"}}) {
        [&] {
            SCOPED_TRACE(c.selected);
            folder("box");
            file("box/kept.txt", 2);
            ::chmod(path("box").c_str(), 0555);
            openOn();
            expand(rootNode());
            expand(child(rootNode(), "box"));
            const std::string selected = path(c.selected);
            desktop.alerts.messages.clear();
            answerSheet("Delete");
            {
                PermissionsBind bind;
                ASSERT_TRUE(bind.active());
                w->DeleteItem(platform::FolderItem(selected));
                settle();
            }
            ::chmod(path("box").c_str(), 0755);
            EXPECT_TRUE(exists(selected));
            EXPECT_TRUE(exists(path("box/kept.txt")));
            const TreeNodePtr box = child(rootNode(), "box");
            ASSERT_TRUE(box);
            EXPECT_EQ(childNames(box), (std::vector<std::string>{"kept.txt"}));
            // A refusal by the system is told as the path followed by the text of EACCES in
            // parentheses.
            EXPECT_EQ(
                desktop.alerts.messages,
                (std::vector<QString>{"This item could not be deleted:\n" + QString::fromStdString(path(c.refused)) +
                                      " (" + QString::fromLocal8Bit(std::strerror(EACCES)) + ")"}));
        }();
    }
}

TEST_F(ItemOps, DuplicateBesideTheItemNeverOverwrites) {
    file("Report.pdf", 7);
    file("Report_346-512.pdf", 1);  // already there: the copy takes the next name
    openOn();
    expand(rootNode());
    w->DuplicateItem(platform::FolderItem(path("Report.pdf")), false);
    settle();
    EXPECT_EQ(readAll(path("Report_346-512.pdf")), "x");
    // The first free name gets the attempt number: "Report_346-512-2.pdf".
    EXPECT_EQ(readAll(path("Report_346-512-2.pdf")), "xxxxxxx");
    // The copy sorts before the existing copy because "-" sorts before ".".
    EXPECT_EQ(childNames(rootNode()),
              (std::vector<std::string>{"Report.pdf", "Report_346-512-2.pdf", "Report_346-512.pdf"}))
        << "the last expanded folder is listed again";
}

TEST_F(ItemOps, DuplicatesInTheSameTickOnTheDesktopGetTheirOwnNames) {
    folder("a");
    folder("b");
    file("a/same.txt", 1);
    file("b/same.txt", 2);
    // The desktop folder must exist for a copy onto it.
    ASSERT_EQ(::mkdir(platform::SpecialFolders::Desktop().c_str(), 0755), 0);
    openOn();
    expand(rootNode());
    const TreeNodePtr a = child(rootNode(), "a");
    const TreeNodePtr b = child(rootNode(), "b");
    expand(a);
    expand(b);
    w->MyCollection = {child(a, "same.txt"), child(b, "same.txt")};
    w->MultipleDuplicateItem(true);
    settle();
    const std::string desk = platform::SpecialFolders::Desktop();
    EXPECT_EQ(readAll(desk + "/same_346-512.txt"), "x");
    // Two files of the same name copied in the same tick: the second gets the "-2" name.
    EXPECT_EQ(readAll(desk + "/same_346-512-2.txt"), "xx");
    // The collection is emptied once the multiple duplicate is done.
    EXPECT_TRUE(w->MyCollection.empty());
}

TEST_F(ItemOps, TheDesktopIsTheUsersDesktopFolderAndOneMissingIsSaidSo) {
    file("note.txt", 3);
    openOn();
    expand(rootNode());
    // No desktop folder in the home: the item is not at fault, the folder is missing.
    const std::string home = desktop.homePath();
    w->DuplicateItem(platform::FolderItem(path("note.txt")), true);
    settle();
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0].toStdString(), "This item could not be copied:\n" + path("note.txt") +
                                                            " (the desktop folder \u201c" + home +
                                                            "/Desktop\u201d does not exist)");
    // The message box is owned by the main window.
    EXPECT_EQ(desktop.alerts.owners, (std::vector<QWidget*>{w}));

    // The desktop folder the user-dirs file names, under $HOME or absolute;
    // the last line naming it counts, as when a shell reads the file.
    const struct {
        std::string line;
        std::string folder;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"", home + "/Bureau"},
        {"  XDG_DESKTOP_DIR=\"" + path("elsewhere") + "/\"", path("elsewhere")},
        {"XDG_DESKTOP_DIR=\"relative\"\nXDG_DESKTOP_DIR=\"$HOME/Sch\\\"on\"", home + "/Sch\"on"},
        {"XDG_DESKTOP_DIR=\"relative\"", home + "/Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(platform::SpecialFolders::Preferences() + "/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n"
            << c.line << "\n";
        EXPECT_EQ(platform::SpecialFolders::Desktop(), c.folder);
        ::mkdir(c.folder.c_str(), 0755);
        desktop.alerts.messages.clear();
        w->DuplicateItem(platform::FolderItem(path("note.txt")), true);
        settle();
        EXPECT_TRUE(desktop.alerts.messages.empty());
        EXPECT_EQ(readAll(c.folder + "/note_346-512.txt"), "xxx");
        ::unlink((c.folder + "/note_346-512.txt").c_str());
    }
}

TEST_F(ItemOps, DuplicateCopiesAFolderWithLinksAsLinks) {
    folder("Projects");
    file("Projects/a", 3);
    // The link holds an absolute target that must be copied as the link's text, not as the file it
    // names.
    ASSERT_EQ(::symlink("/etc/hostname", path("Projects/ln").c_str()), 0);
    openOn();
    expand(rootNode());
    w->DuplicateItem(platform::FolderItem(path("Projects")), false);
    settle();
    EXPECT_EQ(readAll(path("Projects_346-512/a")), "xxx");
    // The zeroed buffer and the size minus one keep readlink's result a terminated string.
    char target[64] = {};
    ASSERT_GT(::readlink(path("Projects_346-512/ln").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/etc/hostname");
}

TEST_F(ItemOps, AFolderIsNeverCopiedIntoItself) {
    // The Desktop inside the folder duplicated onto it.
    const std::string home = desktop.homePath();
    ASSERT_EQ(::mkdir(platform::SpecialFolders::Desktop().c_str(), 0755), 0);
    openOn(home);
    // The home folder holds the desktop folder, so copying it there would copy it into itself.
    w->DuplicateItem(platform::FolderItem(home), true);
    settle();
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0].toStdString(),
              "This item could not be copied:\n" + home + " (a folder cannot be copied into itself)");
}

TEST_F(ItemOps, AVolumeIsNeverCopiedBesideItselfButGoesOntoTheDesktop) {
    // A volume mounted below the temporary folder, which the list takes for
    // the home folder so that it counts the mount as a volume.
    folder("usb");
    file("usb/photo.jpg", 4);
    // A mount table with "/" and a vfat volume at "usb", with root passed as the home folder.
    volumes = std::make_shared<const platform::VolumeList>(
        platform::VolumeList::fromMountInfo("21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                            "30 21 8:17 / " +
                                                path("usb") + " rw,relatime shared:9 - vfat /dev/sdb1 rw\n",
                                            root, {}));
    ASSERT_NE(volumes->findByMountPoint(path("usb")), nullptr);
    ASSERT_EQ(::mkdir(platform::SpecialFolders::Desktop().c_str(), 0755), 0);
    openOn();
    expand(rootNode());

    // Duplicate beside the volume, once alone and once through the collection; both must be
    // refused with the same message.
    w->DuplicateItem(platform::FolderItem(path("usb")), false);
    settle();
    w->MyCollection = {TreeNode::make("usb", NodePicture::HardDisk, true, platform::FolderItem(path("usb")))};
    w->MultipleDuplicateItem(false);
    settle();
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"usb"})) << "no copy beside the volume";
    ASSERT_EQ(desktop.alerts.messages.size(), 2u);
    for (const QString& m : desktop.alerts.messages)
        EXPECT_EQ(m.toStdString(),
                  "This item could not be copied:\n" + path("usb") + " (a volume has no folder to hold its copy)");

    // Onto the desktop the volume is copied as a folder with its contents, with no new message.
    w->DuplicateItem(platform::FolderItem(path("usb")), true);
    settle();
    EXPECT_EQ(readAll(platform::SpecialFolders::Desktop() + "/usb_346-512/photo.jpg"), "xxxx");
    EXPECT_EQ(desktop.alerts.messages.size(), 2u);
}

TEST_F(ItemOps, ADuplicateLeavesOutAVolumeMountedInsideAndSaysSo) {
    folder("Projects");
    folder("Projects/mnt");
    file("Projects/mnt/foreign", 1);
    file("Projects/own", 2);
    struct stat st;
    ASSERT_EQ(::stat(path("Projects/mnt").c_str(), &st), 0);
    // The probe reports only the "Projects/mnt" folder, matched by device and inode, as a mount
    // point.
    platform::FileSystemPlace::setMountProbe(
        [st](dev_t dev, ino_t ino) { return dev == st.st_dev && ino == st.st_ino; });
    openOn();
    expand(rootNode());
    w->DuplicateItem(platform::FolderItem(path("Projects")), false);
    settle();
    // The probe is cleared right after the command, before any check can end the test.
    platform::FileSystemPlace::setMountProbe(nullptr);
    EXPECT_EQ(readAll(path("Projects_346-512/own")), "xx");
    EXPECT_FALSE(exists(path("Projects_346-512/mnt")));
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0].toStdString(), "This item could not be copied:\n" + path("Projects/mnt") +
                                                            " (a volume mounted there is not copied with the folder)");
}

// Duplicated onto a USB disk (exFAT), a folder's links and its names with
// characters exFAT refuses can't follow: the message says that the disk's
// file system cannot hold them, not that permission was refused or that the
// item is gone, and the rest arrives.
TEST_F(ItemOps, WhatADiskCannotHoldIsSaidSoWhenDuplicatedOntoIt) {
    testsupport::ExfatMount disk;
    // Without an exFAT disk mounted here the test is skipped, not failed.
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    folder("Projects");
    file("Projects/own", 2);
    file("Projects/b:c", 1);
    ASSERT_EQ(::symlink("own", path("Projects/ln").c_str()), 0);
    // The user-dirs file points the desktop at the exFAT disk, so Duplicate onto the desktop
    // writes there.
    std::ofstream(platform::SpecialFolders::Preferences() + "/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"" << disk.path() << "\"\n";
    ASSERT_EQ(platform::SpecialFolders::Desktop(), disk.path());
    openOn();
    expand(rootNode());
    w->DuplicateItem(platform::FolderItem(path("Projects")), true);
    settle();
    EXPECT_EQ(readAll(disk.path() + "/Projects_346-512/own"), "xx");
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    const std::string said = desktop.alerts.messages[0].toStdString();
    // rfind with position 0 checks that the message starts with the count of items not copied.
    EXPECT_EQ(said.rfind("2 items could not be copied:\n", 0), 0u) << said;
    EXPECT_NE(said.find("\n" + path("Projects/ln") + " (the folder's file system cannot hold links)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("\n" + path("Projects/b:c") + " (the folder's file system does not allow this name)"),
              std::string::npos)
        << said;
}

TEST_F(ItemOps, SaveHexaSuggestsTheBaseNameAndWritesTheChosenLayout) {
    // Four raw bytes written in binary mode, so none is altered on the way.
    std::ofstream(path("archive.tar.gz"), std::ios::binary) << std::string("\x0A\xFF\x00\x7B", 4);
    openOn();
    expand(rootNode());
    // The fake save dialog returns this path; with none queued the dialog counts as cancelled.
    desktop.dialogs.saves.push_back(path("out.txt"));
    w->SaveHexa(platform::FolderItem(path("archive.tar.gz")));
    settle();
    // The suggested name keeps the base "archive.tar" and drops only the last extension.
    EXPECT_EQ(desktop.dialogs.lastSuggestedName, "archive.tar (hexa).txt");
    EXPECT_EQ(desktop.dialogs.lastCaption, "Save");
    EXPECT_EQ(desktop.dialogs.lastPrompt, QString::fromUtf8("Save hexadecimal content into a text file\u2026"));
    EXPECT_EQ(desktop.dialogs.lastFilter, "text/plain");
    // In the item's folder, whatever folder another dialog showed last.
    EXPECT_EQ(desktop.dialogs.lastSaveFolder, root);
    EXPECT_EQ(readAll(path("out.txt")), "0AFF007B");

    // Layout 1 writes a different dump of the same bytes.
    app.ValueDataHexa = 1;
    desktop.dialogs.saves.push_back(path("out.txt"));
    w->SaveHexa(platform::FolderItem(path("archive.tar.gz")));
    settle();
    EXPECT_EQ(readAll(path("out.txt")),
              "00000000  0a ff 00 7b                                       |...{|\n00000004\n");

    // With layout 7 nothing is written to the chosen file.
    app.ValueDataHexa = 7;
    desktop.dialogs.saves.push_back(path("other.txt"));
    w->SaveHexa(platform::FolderItem(path("archive.tar.gz")));
    settle();
    EXPECT_FALSE(exists(path("other.txt")));

    // No save is queued, so the dialog is cancelled, and this raises no alert.
    w->SaveHexa(platform::FolderItem(path("archive.tar.gz")));  // cancelled
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// A link or a pipe pressed is offered neither the view, nor the dump, nor
// Duplicate, in the menus or the toolbar; the file pressed next is offered
// them again.
TEST_F(ItemOps, OnlyTheCommandsThatApplyToTheItemPressedAreEnabled) {
    app.FlagDelete = true;
    file("doc.txt", 3);
    ASSERT_EQ(::symlink(path("doc.txt").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    openOn();
    expand(rootNode());
    // The menu items are worked out again before each is read.
    auto enabled = [this](const char* name) {
        w->Event_EnableMenuItems();
        return app::MyMenu::instance().item(name)->isEnabled();
    };
    for (const char* name : {"link", "pipe", "doc.txt"}) {
        SCOPED_TRACE(name);
        const bool file = std::string(name) == "doc.txt";
        click(child(rootNode(), name));
        for (const char* item : {"OptionHexa", "OptionSaveHexa", "OptionDuplicate", "OptionDuplicateDesktop"})
            EXPECT_EQ(enabled(item), file) << item;
        EXPECT_EQ(w->MyToolBar->ToolHexa->isEnabled(), file);
        // Information and Delete stay offered for every kind of item.
        EXPECT_TRUE(enabled("OptionInfos"));
        EXPECT_TRUE(enabled("OptionDelete"));
    }
}

TEST_F(ItemOps, SaveHexaOverItsOwnSourceIsRefusedAndSaid) {
    file("data", 4);
    openOn();
    expand(rootNode());
    // The chosen file is the source itself.
    desktop.dialogs.saves.push_back(path("data"));
    w->SaveHexa(platform::FolderItem(path("data")));
    settle();
    // The source is left unchanged.
    EXPECT_EQ(readAll(path("data")), "xxxx");
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[0], "beep");
    EXPECT_EQ(desktop.alerts.events[1],
              "The hexadecimal dump was not saved: the dump cannot be written over the file "
              "it shows.\nAny earlier file of that name is unchanged.");
}

}  // namespace

namespace {

// A change made through the information panel shows in the folder that holds
// the item, whichever folder was expanded last; the panel stays on the item,
// and a Delete afterwards asks about and deletes that very file.
TEST_F(ItemOps, ARenameInThePanelShowsInItsFolderAndTheItemStaysCurrent) {
    // Panel calls are not recorded here; the test edits the information panel's own widgets.
    recordPanels = false;
    app.FlagModify = true;
    app.FlagDelete = true;
    folder("deep");
    file("deep/inside");
    file("notes.txt", 3);
    openOn();
    expand(rootNode());
    const TreeNodePtr deep = child(rootNode(), "deep");
    expand(deep);
    click(child(rootNode(), "notes.txt"));
    w->infosSwitch().open();
    ASSERT_NE(w->infosPanel(), nullptr);
    // The panel's content is the information view, whose name field and save button the test uses.
    auto* panel = w->infosPanel()->content<info::InfosContent>();
    ASSERT_EQ(panel->FileNameEdit->text(), "notes.txt");
    panel->FileNameEdit->setText("renamed.txt");
    panel->SaveGenBtn->click();
    settle();
    ASSERT_TRUE(exists(path("renamed.txt")));
    // The row shows the new name even though "deep" was the folder expanded last.
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"deep", "renamed.txt"}))
        << "the row shows the new name";
    ASSERT_TRUE(w->MyFolderItem);
    EXPECT_EQ(w->MyFolderItem->name(), "renamed.txt");
    EXPECT_EQ(w->SelectedNodes().size(), 1u) << "the row stays highlighted";
    EXPECT_EQ(panel->FileNameEdit->text(), "renamed.txt") << "the panel stays on the item";
    EXPECT_TRUE(desktop.alerts.events.empty());

    answerSheet("Delete");
    w->DeleteItem(*w->MyFolderItem);
    settle();
    EXPECT_EQ(sheetText, "Do you really want to delete the file 'renamed.txt' ?");
    EXPECT_FALSE(exists(path("renamed.txt")));
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// A rename saved on its worker while the user moves on: the tree shows the
// new name whatever the user did meanwhile, the row the user pressed stays
// highlighted and current, and the renamed row takes commands at once.
TEST_F(ItemOps, ARenameSavedAfterTheUserMovedOnShowsInTheTree) {
    recordPanels = false;
    app.FlagModify = true;
    struct Case {
        const char* meanwhile;
        bool pressOther;
        bool closePanel;
    } const cases[] = {
        {"another row pressed", true, false},
        {"the panel closed", false, true},
        {"another row pressed and the panel closed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        file("notes.txt", 3);
        file("other.txt", 1);
        openOn();
        expand(rootNode());
        click(child(rootNode(), "notes.txt"));
        w->infosSwitch().open();
        ASSERT_NE(w->infosPanel(), nullptr);
        auto* panel = w->infosPanel()->content<info::InfosContent>();
        panel->FileNameEdit->setText("renamed.txt");

        // The save waits on its worker, just before its rename, until let go.
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, go = false;
        // The probe holds the worker just before its rename until go is set, so the user's moves
        // happen while the save is pending.
        platform::HeldItem::setRenameProbeForTesting([&](platform::HeldItem::RenameStep step) {
            if (step != platform::HeldItem::RenameStep::BeforeRename) return;
            std::unique_lock<std::mutex> lock(m);
            reached = true;
            cv.wait(lock, [&] { return go; });
        });
        panel->SaveGenBtn->click();
        // qWaitFor keeps the event loop running until the worker reaches the rename.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard<std::mutex> lock(m);
            return reached;
        }));
        if (c.pressOther) click(child(rootNode(), "other.txt"));
        if (c.closePanel) w->infosSwitch().close();
        {
            // go is set under the lock, then every waiter is woken so the rename goes ahead.
            std::lock_guard<std::mutex> lock(m);
            go = true;
        }
        cv.notify_all();
        settle();
        // The probe is cleared only after settle, once the rename has run.
        platform::HeldItem::setRenameProbeForTesting(nullptr);

        ASSERT_TRUE(exists(path("renamed.txt")));
        EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"other.txt", "renamed.txt"}))
            << "the tree shows the new name";
        // The current row is the one pressed meanwhile, or the renamed one if none was.
        const std::string current = c.pressOther ? "other.txt" : "renamed.txt";
        ASSERT_TRUE(w->MyFolderItem);
        EXPECT_EQ(w->MyFolderItem->name(), current);
        EXPECT_EQ(w->SelectedNodes(), std::vector<TreeNodePtr>{child(rootNode(), current)})
            << "the row the user left highlighted stays so";
        EXPECT_TRUE(w->flags().FileIsAvailable()) << "its commands stay offered";
        EXPECT_TRUE(desktop.alerts.events.empty());

        click(child(rootNode(), "renamed.txt"));
        // resolveCurrent finds the renamed file through its row.
        EXPECT_EQ(w->tree()->selection().resolveCurrent().name(), "renamed.txt") << "the renamed row is its item";

        // Each case ends with no window and no files of its own, so the next case starts afresh.
        delete MainWindow::existing();
        ::remove(path("renamed.txt").c_str());
        ::remove(path("other.txt").c_str());
    }
}

TEST_F(ItemOps, ADuplicateShowsInItsFolderWhereverTheLastExpansionWas) {
    folder("deep");
    file("deep/inside");
    file("small.txt", 3);
    openOn();
    expand(rootNode());
    const TreeNodePtr deep = child(rootNode(), "deep");
    expand(deep);
    click(child(rootNode(), "small.txt"));
    w->DuplicateItem(*w->MyFolderItem, false);
    settle();
    const std::vector<std::string> names = childNames(rootNode());
    ASSERT_EQ(names.size(), 3u) << "the copy is listed beside the item";
    for (const std::string& n : names) EXPECT_TRUE(exists(path(n))) << n;
    // As after a delete: no row is highlighted, no item command is left on.
    EXPECT_FALSE(w->MyFolderItem);
    EXPECT_EQ(w->tree()->selection().selectedRow(), -1);
    EXPECT_FALSE(w->flags().DeleteIsAvailable());
    EXPECT_TRUE(desktop.alerts.events.empty());
}

TEST_F(ItemOps, ADeleteWhoseRowNoLongerFindsItsItemSaysSoAndDeletesNothing) {
    app.FlagDelete = true;
    file("notes.txt", 3);
    openOn();
    expand(rootNode());
    click(child(rootNode(), "notes.txt"));
    // Another program renames it after the row showed it.
    ASSERT_EQ(std::rename(path("notes.txt").c_str(), path("moved.txt").c_str()), 0);
    answerSheet("Delete");
    w->DeleteItem(*w->MyFolderItem);
    settle();
    // The row resolves to no item, so no question is asked.
    EXPECT_TRUE(sheetText.isEmpty()) << "nothing to confirm: the row finds no item";
    EXPECT_TRUE(exists(path("moved.txt")));
    ASSERT_EQ(desktop.alerts.messages.size(), 1u) << "a Delete that removed nothing says so";
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("This item could not be deleted:"));
    EXPECT_TRUE(desktop.alerts.messages[0].contains("gone")) << desktop.alerts.messages[0].toStdString();
    // The folder is listed again and shows the renamed file.
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"moved.txt"})) << "the folder shows what is there";
}

// Every message that tells a failure names a reason of the program's own in
// the program's words, and never in the words the kernel gives any errno:
// a reason of ours that travelled as an errno would show the kernel's.
struct MessageCase {
    const char* name;
    // says builds the message for a given system error.
    std::function<QString(const platform::SystemError&)> says;
    // A reason the message tells in words of its own, rather than the reason's.
    std::optional<platform::SystemError::Reason> toldItsOwnWay;
};

// Names each case by its name in gtest output.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessages[] = {
    {"NotDeleted",
     [](const platform::SystemError& e) {
         return browser::ItemOperations::notDeletedText({{"/item", e}});
     },
     std::nullopt},
    {"DumpNotWritten",
     [](const platform::SystemError& e) {
         return browser::ItemOperations::dumpRefusal({browser::HexDumpFile::Status::TargetUnwritable, e});
     },
     std::nullopt},
    {"DumpSourceNotRead",
     [](const platform::SystemError& e) {
         return browser::ItemOperations::dumpRefusal({browser::HexDumpFile::Status::SourceUnreadable, e});
     },
     std::nullopt},
    {"ItemNotChanged",
     [](const platform::SystemError& e) { return QString::fromStdString(info::ItemChanger::refusal("The item", e)); },
     std::nullopt},
    {"PathNotOpened", [](const platform::SystemError& e) { return platform::FolderEntriesPane::pathRefused("x", e); },
     std::nullopt},
    {"RowNotOpened", [](const platform::SystemError& e) { return platform::FolderEntriesPane::rowRefused("x", e); },
     platform::SystemError::Reason::NotShown},
};

// Each instance runs the test for one message maker from kMessages.
class ReasonMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ReasonMessage, NamesEveryReasonOfOursInOurWordsNeverTheKernels) {
    using Reason = platform::SystemError::Reason;
    int reasons = 0;
    // The loop counts up through the Reason values until textOf gives an empty text, so every
    // reason is tried.
    for (int i = 0; !platform::SystemError::textOf(Reason(i)).empty(); ++i, ++reasons) {
        const Reason reason = Reason(i);
        SCOPED_TRACE(platform::SystemError::textOf(reason));
        const QString said = GetParam().says(reason);
        // An empty optional never equals a reason, so a case without an own way checks every
        // reason.
        if (GetParam().toldItsOwnWay != reason) {
            EXPECT_TRUE(said.contains(QString::fromStdString(platform::SystemError::textOf(reason))))
                << said.toStdString();
        }
        // The message must show no errno text from 1 to 133.
        for (int kernel = 1; kernel < 134; ++kernel)
            EXPECT_FALSE(said.contains(QString::fromLocal8Bit(std::strerror(kernel))))
                << said.toStdString() << " shows errno " << kernel;
    }
    // At least one reason must have been tried, or the loop checked nothing.
    EXPECT_GT(reasons, 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, ReasonMessage, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// A stale handle (NFS answers ESTALE for a file gone on the server) is the
// disk's answer, told in the kernel's words: it says nothing of the row.
TEST_F(ItemOps, AStaleHandleFromTheDiskIsToldInTheKernelsWords) {
    file("notes.txt", 3);
    openOn();
    expand(rootNode());
    const platform::ShownItem::Place place = browser::TreeModel::placeOf(*child(rootNode(), "notes.txt"));
    platform::TreeRemover::Report report;
    // openat is refused with ESTALE only while the removal runs; the call must report that the
    // refusal took place.
    ASSERT_TRUE(testsupport::withSyscallRefused(
        SYS_openat, ESTALE, [&] { report = platform::TreeRemover::remove(platform::ShownItem::resolve(place)); }));
    EXPECT_TRUE(exists(path("notes.txt")));
    ASSERT_EQ(report.notDeleted.size(), 1u);
    const QString text = browser::ItemOperations::notDeletedText(report.notDeleted);
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ESTALE)))) << text.toStdString();
    // The stale handle is not reported as the row no longer finding its item.
    EXPECT_FALSE(text.contains(browser::kNotShown)) << text.toStdString();
}

}  // namespace

namespace {

// A folder listed again after a command keeps the user's place: in a folder
// of 300 files, the rows around a deleted one stay where they were, and a
// copy made of a row near the bottom of the view is scrolled into view.
TEST_F(ItemOps, AFolderListedAgainKeepsTheUsersPlace) {
    app.FlagDelete = true;
    struct Case {
        const char* command;
        std::string row;
        QAbstractItemView::ScrollHint where;
        // The row that must be on screen afterwards: "" for the copy.
        std::string seen;
    } const cases[] = {
        {"Delete", "item_150", QAbstractItemView::PositionAtCenter, "item_151"},
        {"Duplicate", "item_201", QAbstractItemView::PositionAtBottom, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        char name[16];
        for (int i = 0; i < 300; ++i) {
            // The three-digit padding makes name order the numeric order, so "item_151" follows
            // "item_150".
            std::snprintf(name, sizeof name, "item_%03d", i);
            file(name);
        }
        openOn();
        expand(rootNode());
        const QModelIndex at = w->tree()->model()->indexOf(child(rootNode(), c.row).get());
        // The row is scrolled into place first, then pressed, so the view starts away from the
        // top.
        w->MyTreeList->scrollTo(at, c.where);
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->MyTreeList->visualRect(at).center());
        const int scrolled = w->MyTreeList->verticalScrollBar()->value();
        ASSERT_GT(scrolled, 0);
        // The sheet is answered in both cases, though only Delete asks.
        answerSheet("Delete");
        if (std::string(c.command) == "Delete") w->DeleteItem(*w->MyFolderItem);
        else
            w->DuplicateItem(*w->MyFolderItem, false);
        settle();
        // The watcher left by answerSheet is cancelled, since Duplicate opens no sheet.
        cancelModalWatchers();
        // As the screen shows it: once the view has laid out its rows.
        QTest::qWait(50);

        std::string seen = c.seen;
        // The copy's name starts with the row's name and an underscore: "item_201_346-512".
        if (seen.empty())
            for (const std::string& n : childNames(rootNode()))
                if (n.rfind(c.row + "_", 0) == 0) seen = n;
        ASSERT_FALSE(seen.empty()) << "the copy is listed";
        const QRect rect = w->MyTreeList->visualRect(w->tree()->model()->indexOf(child(rootNode(), seen).get()));
        EXPECT_TRUE(w->MyTreeList->viewport()->rect().contains(rect)) << seen << " is on screen";
        // The view may move by at most one page from where it was scrolled.
        EXPECT_NEAR(w->MyTreeList->verticalScrollBar()->value(), scrolled,
                    w->MyTreeList->verticalScrollBar()->pageStep())
            << "the view stays where it was";
        // The keys go on from where the user was, not from the top.
        w->MyTreeList->setFocus();
        // Down goes on from the user's place: to "item_151" after "item_150" is deleted, to the
        // copy after "item_201".
        QTest::keyClick(w->MyTreeList, Qt::Key_Down);
        settle();
        const std::vector<TreeNodePtr> after = w->tree()->selection().selectedNodes();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after.front()->ItemData.name(), seen) << "Down highlighted " << after.front()->ItemData.path();

        delete MainWindow::existing();
        w = nullptr;
        // The window is gone and the root is emptied before the next case makes its 300 files
        // again.
        for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path());
    }
}

}  // namespace

namespace {

// What a command writes into a folder expanded in the tree shows there at
// once, whichever folder it is: no collapse and expand is needed to see it.
TEST_F(ItemOps, WhatACommandWritesShowsInTheExpandedFolderItWentInto) {
    struct Case {
        const char* command;
        // The folder written into, below the tree's root ("" for the root).
        std::string into;
        std::string made;
    } const cases[] = {
        {"Save hexadecimal beside the file", "", "data.txt"},
        {"Save hexadecimal into another open folder", "sub", "data.txt"},
        {"Duplicate on the desktop shown in the tree", "", "data_346-512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The command's caption tells a duplicate from a dump.
        const bool onDesktop = std::string(c.command).rfind("Duplicate", 0) == 0;
        // The desktop, when it is written into, is the tree's root.
        const std::string top = onDesktop ? platform::SpecialFolders::Desktop() : root;
        if (onDesktop) {
            ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
        }
        ::mkdir((top + "/sub").c_str(), 0755);
        std::ofstream(top + "/sub/other") << "x";
        // On the desktop the file lies inside "sub", so the copy lands in the root, not in the
        // folder of the file.
        std::ofstream(onDesktop ? top + "/sub/data" : top + "/data") << "abcd";
        openOn(top);
        expand(rootNode());
        const TreeNodePtr sub = child(rootNode(), "sub");
        expand(sub);
        click(onDesktop ? child(sub, "data") : child(rootNode(), "data"));
        const std::string into = c.into.empty() ? top : top + "/" + c.into;
        // The copy of "data", which has no extension, is named "data_346-512".
        if (onDesktop) w->DuplicateItem(*w->MyFolderItem, true);
        else {
            // The dump is saved through the fake dialog into the folder of the case.
            desktop.dialogs.saves.push_back(into + "/" + c.made);
            w->SaveHexa(*w->MyFolderItem);
        }
        settle();
        ASSERT_TRUE(exists(into + "/" + c.made));
        const TreeNodePtr folderRow = c.into.empty() ? rootNode() : child(rootNode(), c.into);
        ASSERT_TRUE(folderRow);
        const std::vector<std::string> shown = childNames(folderRow);
        // The new item must already be listed in the folder's row without a collapse and expand.
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.made), shown.end()) << c.made << " is listed";
        EXPECT_TRUE(desktop.alerts.events.empty());

        // The window, "sub", the desktop and the root's contents are removed so each case starts
        // afresh.
        delete MainWindow::existing();
        w = nullptr;
        std::filesystem::remove_all(top + "/sub");
        if (onDesktop) std::filesystem::remove_all(top);
        for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path());
    }
}

}  // namespace
