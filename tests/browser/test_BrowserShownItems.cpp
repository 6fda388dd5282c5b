// Every command of the tree acts only on the item its row showed: a folder
// on the way swapped for a link by another program, or another item under
// the name, is never acted on.
#include "BrowserFixture.h"

#include "app/MyMenu.h"
#include "browser/DuplicateStamp.h"
#include "browser/FolderLister.h"
#include "hexview/HexaContent.h"
#include "info/InfosContent.h"
#include "info/PermissionBoxes.h"
#include "info/SizeText.h"
#include "panels/PanelPresentation.h"
#include "platform/qt/SpecialFolders.h"
#include "support/OnDisk.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

using browser::DuplicateStamp;

void cancelModalWatchers();

namespace {

using testsupport::exists;
using testsupport::readAll;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Another user's program, as a separate process: moves the folder away
// and puts a link to `target` at its name, by plain system calls.
void swapForLinkInChild(const std::string& folder, const std::string& movedTo, const std::string& target) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const bool ok =
            ::rename(folder.c_str(), movedTo.c_str()) == 0 && ::symlink(target.c_str(), folder.c_str()) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swap did not happen";
}

// Another user's program, as a separate process: renames `from` onto `to`.
void renameInChild(const std::string& from, const std::string& to) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(::rename(from.c_str(), to.c_str()) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rename did not happen";
}

// Whether anything opens a folder from now on: another user's folder that
// a row never showed must not even be opened, a listing of it being the
// first step to acting on it.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_ONLYDIR);
    }
    ~OpenWatch() { ::close(fd_); }
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // Events on the folder itself (those of the entries inside carry a name).
    int folderOpens() const {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char* at = buf; at < buf + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len == 0) ++n;
                at += sizeof(inotify_event) + e->len;
            }
        return n;
    }

private:
    int fd_;
    int watch_ = -1;
};

class ShownItems : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        app.FlagDelete = true;
        DuplicateStamp::setSource([] { return 346; }, [] { return 512u; });
        // att/d/secret.conf is shown; victim/secret.conf never is.
        folder("att");
        folder("att/d");
        file("att/d/secret.conf");
        std::ofstream(path("att/d/secret.conf")) << "shown";
        folder("victim");
        std::ofstream(path("victim/secret.conf")) << "victim";
    }
    void TearDown() override {
        cancelModalWatchers();
        DuplicateStamp::setSource(nullptr, nullptr);
        BrowserFixture::TearDown();
    }
    // Opens the tree down to att/d/secret.conf and presses its row.
    void pressShownFile() {
        click(openDownTo("att/d/secret.conf"));
        ASSERT_TRUE(w->MyFolderItem);
        ASSERT_EQ(w->MyFolderItem->path(), path("att/d/secret.conf"));
    }
    void swap() { swapForLinkInChild(path("att/d"), path("att/d2"), path("victim")); }
    // Answers the next confirmation sheet with `caption`, running `before` first.
    void answerSheet(const QString& caption, std::function<void()> before = {}) {
        whenModal("MessageDialog", [this, caption, before](QWidget* box) {
            ++sheets;
            if (before) before();
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(box)->buttons())
                if (b->text() == caption) b->click();
        });
    }
    bool refusedAsNotShown() const {
        for (const QString& m : desktop.alerts.messages)
            if (m.contains("no longer the one shown")) return true;
        return false;
    }
    QAction* menuItem(const char* name) const {
        w->Event_EnableMenuItems();
        return app::MyMenu::instance().item(name);
    }
    int sheets = 0;

    // The rows root/att/d shown, d not expanded, beside another tree
    // other/d (holding "planted") that a swap can put in att's place.
    TreeNodePtr showAttDBesideAnotherTree() {
        folder("other");
        folder("other/d");
        file("other/d/planted");
        openOn();
        expand(rootNode());
        const TreeNodePtr att = child(rootNode(), "att");
        expand(att);
        return child(att, "d");
    }
};

TEST_F(ShownItems, DeleteNeverReachesThroughAFolderSwappedForALinkWhileTheSheetIsOpen) {
    pressShownFile();
    answerSheet("Delete", [this] { swap(); });
    menuItem("OptionDelete")->trigger();
    settle();
    ASSERT_EQ(sheets, 1);
    EXPECT_EQ(readAll(path("victim/secret.conf")), "victim") << "a file never shown was deleted";
    // The file shown (now in att/d2) is the one deleted, or nothing is and the user is told.
    EXPECT_TRUE(!exists(path("att/d2/secret.conf")) || refusedAsNotShown());
}

TEST_F(ShownItems, DuplicateNeverReadsThroughAFolderSwappedForALink) {
    for (const bool onDesktop : {false, true}) {
        SCOPED_TRACE(onDesktop ? "on the desktop" : "beside");
        const std::string desk = platform::SpecialFolders::Desktop();
        ::mkdir(desk.c_str(), 0755);
        pressShownFile();
        swap();
        menuItem(onDesktop ? "OptionDuplicateDesktop" : "OptionDuplicate")->trigger();
        settle();
        EXPECT_EQ(namesIn(path("victim")), (std::vector<std::string>{"secret.conf"})) << "a copy was made in victim";
        const std::vector<std::string> copies = namesIn(onDesktop ? desk : path("att/d2"));
        bool copiedShown = false;
        for (const std::string& n : copies) {
            if (n == "secret.conf") continue;
            const std::string copy = (onDesktop ? desk : path("att/d2")) + "/" + n;
            EXPECT_EQ(readAll(copy), "shown") << "the copy is of a file never shown";
            copiedShown = true;
            ::unlink(copy.c_str());
        }
        EXPECT_TRUE(copiedShown || refusedAsNotShown());
        // Back to the first state for the next case.
        delete MainWindow::existing();
        desktop.alerts.messages.clear();
        ::unlink(path("att/d").c_str());
        ::rename(path("att/d2").c_str(), path("att/d").c_str());
    }
}

TEST_F(ShownItems, SaveHexadecimalDumpsTheFileShownWhateverItsNameLeadsToWhenTheDialogCloses) {
    app.ValueDataHexa = 0;
    pressShownFile();
    desktop.dialogs.saves.push_back(path("dump.txt"));
    desktop.dialogs.whileSaveOpen = [this] { swap(); };
    w->OptionSaveHexa_Action();
    settle();
    ASSERT_EQ(desktop.dialogs.savesAsked, 1);
    const std::string dump = readAll(path("dump.txt"));
    EXPECT_NE(dump, "76696374696D") << "the dump is of a file never shown";
    EXPECT_TRUE(dump == "73686F776E" || (!exists(path("dump.txt")) && refusedAsNotShown())) << dump;
}

// The save dialog opens in att/d; the person names notes.txt, which att/d
// holds, and agrees to replace it. While the dialog is open another user
// swaps att/d for a link to victim, which holds a notes.txt of its own: the
// dump goes into the folder the dialog listed and replaces the file it
// showed there, and victim's file is never touched.
TEST_F(ShownItems, SaveHexadecimalWritesIntoTheFolderTheDialogListedAndReplacesOnlyTheFileItShowed) {
    app.ValueDataHexa = 0;
    std::ofstream(path("att/d/notes.txt")) << "theirs";
    std::ofstream(path("victim/notes.txt")) << "root's";
    pressShownFile();
    desktop.dialogs.whileSaveOpen = [this] { swap(); };
    desktop.dialogs.saves.push_back(path("att/d/notes.txt"));
    w->OptionSaveHexa_Action();
    settle();
    ASSERT_EQ(desktop.dialogs.savesAsked, 1);
    EXPECT_EQ(desktop.dialogs.lastSaveFolder, path("att/d"));
    EXPECT_EQ(readAll(path("victim/notes.txt")), "root's") << "another user's link steered the dump";
    EXPECT_EQ(namesIn(path("victim")), (std::vector<std::string>{"notes.txt", "secret.conf"}));
    EXPECT_EQ(readAll(path("att/d2/notes.txt")), "73686F776E");
    EXPECT_TRUE(desktop.alerts.messages.empty());
}

TEST_F(ShownItems, AfterADeleteNothingActsOnAFileRecreatedUnderItsName) {
    file("victim.txt");
    std::ofstream(path("victim.txt")) << "old";
    openOn();
    expand(rootNode());
    click(child(rootNode(), "victim.txt"));
    answerSheet("Delete");
    w->MyToolBar->ToolDel->trigger();
    settle();
    ASSERT_EQ(sheets, 1);
    ASSERT_FALSE(exists(path("victim.txt")));

    // Another program makes a new file of that name.
    std::ofstream(path("victim.txt")) << "new";
    EXPECT_EQ(w->tree()->selection().selectedRow(), -1);
    EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled());
    EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_FALSE(w->MyToolBar->ToolInfos->isEnabled());
    for (const char* name :
         {"OptionDelete", "OptionDuplicate", "OptionDuplicateDesktop", "OptionSaveHexa", "OptionHexa", "OptionInfos"})
        EXPECT_FALSE(menuItem(name)->isEnabled()) << name;

    // Every way to the command: none asks, none acts (a sheet that showed
    // would be answered, so the test goes on to say so).
    for (int i = 0; i < 4; ++i) answerSheet("Delete");
    w->MyToolBar->ToolDel->trigger();
    menuItem("OptionDelete")->trigger();
    QTest::keyClick(w->MyTreeList, Qt::Key_Delete, Qt::ShiftModifier);
    w->OptionDelete_Action();
    w->OptionDuplicate_Action();
    settle();
    EXPECT_EQ(sheets, 1) << "a delete was asked for a row no longer current";
    EXPECT_EQ(readAll(path("victim.txt")), "new");
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"att", "victim", "victim.txt"}));
}

TEST_F(ShownItems, AFileRecreatedUnderAShownRowsNameIsRefusedByEveryCommand) {
    // The row is still shown and current; its file was replaced behind it.
    // Each command from a window of its own: a refused one may leave no
    // item current, and the next must not act on a name kept from before.
    // The new file often takes the old one's inode number back.
    for (const char* command : {"OptionDelete", "OptionDuplicate", "OptionSaveHexa"}) {
        SCOPED_TRACE(command);
        ::unlink(path("notes.txt").c_str());
        std::ofstream(path("notes.txt")) << "old";
        openOn();
        expand(rootNode());
        click(child(rootNode(), "notes.txt"));
        ASSERT_TRUE(w->MyFolderItem.has_value());
        ::unlink(path("notes.txt").c_str());
        std::ofstream(path("notes.txt")) << "new";

        answerSheet("Delete");
        desktop.dialogs.saves.push_back(path("dump.txt"));
        menuItem(command)->trigger();
        settle();
        EXPECT_EQ(sheets, 0) << "asked about another item than the one shown";
        EXPECT_EQ(desktop.dialogs.savesAsked, 0) << "the dialog opened for another item";
        EXPECT_TRUE(refusedAsNotShown());
        EXPECT_EQ(readAll(path("notes.txt")), "new");
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{"att", "notes.txt", "victim"}));

        delete MainWindow::existing();
        desktop.alerts.messages.clear();
        desktop.dialogs.saves.clear();
    }
}

TEST_F(ShownItems, AFolderRowListsOnlyTheFolderItShowed) {
    // The rows root/att/d are shown; then att is swapped for a link to a
    // folder that holds a d of its own.
    const TreeNodePtr d = showAttDBesideAnotherTree();
    swapForLinkInChild(path("att"), path("att2"), path("other"));
    expand(d);
    EXPECT_TRUE(childNames(d).empty()) << "listed a folder the row never showed";
    ASSERT_TRUE(QTest::qWaitFor([this] { return refusedAsNotShown(); }));
}

// The rows root/att/d are shown, d not yet expanded; another user swaps
// att, the folder above d, for a link to a tree with the same names. The
// expansion finds d again without following that link: the other tree's d
// is never listed, nor even opened.
TEST_F(ShownItems, ExpandingARowNeverOpensAFolderReachedThroughALinkPutAboveIt) {
    const TreeNodePtr d = showAttDBesideAnotherTree();
    file("other/d/secret.conf");
    swapForLinkInChild(path("att"), path("att2"), path("other"));
    const OpenWatch watch(path("other/d"));
    ASSERT_TRUE(watch.watching());
    expand(d);
    for (const std::string& n : childNames(d)) EXPECT_NE(n, "planted") << "listed a folder the row never showed";
    EXPECT_EQ(watch.folderOpens(), 0) << "the other tree's folder was opened";
}

// A folder expanded, then att above it swapped: the folder listed again
// after a change (a save, a rename, a duplicate lists it again) is found as
// every row is, never through the link.
TEST_F(ShownItems, AFolderListedAgainAfterAChangeNeverOpensAFolderReachedThroughALink) {
    const TreeNodePtr d = showAttDBesideAnotherTree();
    expand(d);
    ASSERT_EQ(childNames(d), (std::vector<std::string>{"secret.conf"}));
    swapForLinkInChild(path("att"), path("att2"), path("other"));
    const OpenWatch watch(path("other/d"));
    w->tree()->folderChanged(path("att/d"));
    settle();
    for (const std::string& n : childNames(d)) EXPECT_NE(n, "planted") << "listed a folder the row never showed";
    EXPECT_EQ(watch.folderOpens(), 0) << "the other tree's folder was opened";
}

// The same rows, expanded: a file row of d resolved for Infos or Delete
// after att was swapped never leads into the other tree.
TEST_F(ShownItems, DeleteInAnExpandedFolderNeverReachesThroughALinkPutAboveIt) {
    folder("other");
    folder("other/d");
    std::ofstream(path("other/d/secret.conf")) << "other's";
    pressShownFile();
    answerSheet("Delete");
    swapForLinkInChild(path("att"), path("att2"), path("other"));
    menuItem("OptionDelete")->trigger();
    settle();
    EXPECT_EQ(readAll(path("other/d/secret.conf")), "other's") << "a file never shown was deleted";
    EXPECT_TRUE(!exists(path("att2/d/secret.conf")) || refusedAsNotShown());
}

// The folder above is swapped while d is being listed, between its rows
// and their kinds: the kinds are read in the folder listed, never in
// another one its path leads to now.
TEST_F(ShownItems, ARowsKindIsReadInTheFolderListedNotInOneSwappedInMeanwhile) {
    folder("other");
    folder("other/d");
    file("att/d/tool", 1, 0644);
    file("other/d/tool", 1, 0755);
    openOn();
    expand(rootNode());
    const TreeNodePtr att = child(rootNode(), "att");
    expand(att);
    const TreeNodePtr d = child(att, "d");
    bool swapped = false;
    browser::folderLister::set([&](int f, bool invisible, const platform::FolderListing::Batches& to) {
        const platform::SystemError listed = platform::FolderListing::listInBatches(f, invisible, to);
        if (!swapped) {
            swapForLinkInChild(path("att"), path("att2"), path("other"));
            swapped = true;
        }
        return listed;
    });
    const OpenWatch watch(path("other/d"));
    expand(d);
    browser::folderLister::set(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(child(d, "tool")->picture, browser::NodePicture::Document) << "the kind of the other tree's file";
    EXPECT_EQ(watch.folderOpens(), 0) << "the other tree's folder was opened";
}

// A folder the system refuses to list says the system's words: a stale
// handle (NFS) is no item changed since its row showed it, and no refusal
// of rights either.
TEST_F(ShownItems, AFolderTheSystemRefusesToListIsSaidInItsWords) {
    struct Row {
        const char* name;
        int error;
        QString says;
    };
    const Row rows[] = {
        {"StaleHandle", ESTALE, QString::fromLocal8Bit(std::strerror(ESTALE))},
        {"InputOutput", EIO, QString::fromLocal8Bit(std::strerror(EIO))},
        {"NoRight", EACCES, "You have not authorizations to read this item."},
    };
    for (const Row& row : rows) folder(row.name);
    openOn();
    expand(rootNode());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        desktop.alerts.messages.clear();
        browser::folderLister::set(
            [&row](int, bool, const platform::FolderListing::Batches&) { return platform::SystemError(row.error); });
        expand(child(rootNode(), row.name));
        browser::folderLister::set(nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !desktop.alerts.messages.empty(); }));
        const QString said = desktop.alerts.messages.front();
        EXPECT_TRUE(said.contains(row.says)) << said.toStdString();
        EXPECT_FALSE(said.contains(browser::kNotShown)) << said.toStdString();
    }
}

TEST_F(ShownItems, DoubleClickOpensOrLocatesOnlyTheItemShown) {
    for (const int action : {1, 2}) {
        SCOPED_TRACE(action);
        app.NodeActionFolder = action;
        pressShownFile();
        swap();
        desktop.opener.opened.clear();
        w->MyTreeList_NodeDoubleClick(child(child(child(rootNode(), "att"), "d"), "secret.conf"), 0, 0);
        QTest::qWait(0);
        EXPECT_TRUE(desktop.opener.opened.empty()) << desktop.opener.opened.front();
        EXPECT_TRUE(refusedAsNotShown());
        delete MainWindow::existing();
        desktop.alerts.messages.clear();
        ::unlink(path("att/d").c_str());
        ::rename(path("att/d2").c_str(), path("att/d").c_str());
    }
}

// The panels are handed what the row's check found, not a name to look up
// again: a file renamed onto the row's name right after the check, before a
// panel reads it, is never what the panel shows or holds.
class PanelsOnTheRow : public ShownItems {
protected:
    void SetUp() override {
        ShownItems::SetUp();
        recordPanels = false;
        app.FlagInfoDrawer = true;
        app.FlagHexaDrawer = true;
        std::ofstream(path("att/notes"), std::ios::binary) << "shown!";
        ::chmod(path("att/notes").c_str(), 0640);
        std::ofstream(path("att/planted"), std::ios::binary) << "planted text";
        ::chmod(path("att/planted").c_str(), 0604);
        browser::TreeSelection::setRowFoundProbeForTesting([this] {
            if (!armed) return;
            armed = false;
            renameInChild(path("att/planted"), path("att/notes"));
            swapped = true;
        });
    }
    void TearDown() override {
        browser::TreeSelection::setRowFoundProbeForTesting(nullptr);
        ShownItems::TearDown();
    }
    // The next time the browser finds the row as shown, another program
    // renames its planted file onto the row's name.
    void swapRightAfterTheCheck() {
        armed = true;
        swapped = false;
    }
    TreeNodePtr notesRow() {
        expand(rootNode());
        const TreeNodePtr att = child(rootNode(), "att");
        expand(att);
        return child(att, "notes");
    }
    void showInfosOf(const TreeNodePtr& row, bool openFirst) {
        if (openFirst) w->infosSwitch().open();
        else
            click(row);
        swapRightAfterTheCheck();
        if (openFirst) click(row);
        else
            w->MyToolBar->ToolInfos->trigger();
        settle();
    }
    bool armed = false;
    bool swapped = false;
};

TEST_F(PanelsOnTheRow, TheInformationPanelShowsTheRowsFileNotOneRenamedOntoItsName) {
    for (const bool openFirst : {true, false}) {
        SCOPED_TRACE(openFirst ? "panel open, then the row pressed" : "row pressed, then the panel opened");
        openOn();
        const TreeNodePtr row = notesRow();
        showInfosOf(row, openFirst);
        ASSERT_TRUE(swapped) << "the row was never checked";
        ASSERT_NE(w->infosPanel(), nullptr);
        const info::InfosContent* p = w->infosPanel()->content<info::InfosContent>();
        EXPECT_EQ(p->FileNameEdit->text(), "notes");
        EXPECT_EQ(p->FileSize->text().toStdString(), info::SizeText::ConvertSize(6)) << "the size of the planted file";
        const info::PermissionBoxes::Boxes shown = info::PermissionBoxes::boxesFromMode(0640);
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(p->PermCB[i]->isChecked(), shown[i]) << "box " << i << " shows the planted file's mode";
        // Back to the first state for the next case.
        delete MainWindow::existing();
        std::ofstream(path("att/planted"), std::ios::binary) << "planted text";
        ::chmod(path("att/planted").c_str(), 0604);
        ::unlink(path("att/notes").c_str());
        std::ofstream(path("att/notes"), std::ios::binary) << "shown!";
        ::chmod(path("att/notes").c_str(), 0640);
    }
}

TEST_F(PanelsOnTheRow, TheHexadecimalViewShowsTheRowsBytesNotThoseOfAFileRenamedOntoItsName) {
    for (const bool openFirst : {true, false}) {
        SCOPED_TRACE(openFirst ? "view open, then the row pressed" : "row pressed, then the view opened");
        openOn();
        const TreeNodePtr row = notesRow();
        if (openFirst) w->hexaSwitch().open();
        else
            click(row);
        swapRightAfterTheCheck();
        if (openFirst) click(row);
        else
            w->MyToolBar->ToolHexa->trigger();
        settle();
        ASSERT_TRUE(swapped) << "the row was never checked";
        ASSERT_NE(w->hexaPanel(), nullptr);
        const hexview::HexaPresenter& v = w->hexaPanel()->content<hexview::HexaContent>()->presenter();
        std::uint8_t bytes[16] = {};
        const int n = v.rowBytes(1, bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(n, 0))),
                  "shown!");
        delete MainWindow::existing();
        std::ofstream(path("att/planted"), std::ios::binary) << "planted text";
        ::unlink(path("att/notes").c_str());
        std::ofstream(path("att/notes"), std::ios::binary) << "shown!";
    }
}

}  // namespace
