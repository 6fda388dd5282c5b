// What the desktop's opener is handed on a double click ("open" and
// "Locate") leads to the item the row showed, and only there: the program
// run as root over a folder another user owns, that user swapping a folder
// on the way for a link to root's files in a loop, while a stand-in opener
// put first on PATH reads whatever it is given.
#include "BrowserFixture.h"

#include "support/AccessList.h"
#include "support/AddedAccount.h"
#include "support/CoreTestSupport.h"
#include "support/OnDisk.h"
#include "support/ScratchFolder.h"

#include <QMessageBox>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace {

using testsupport::readAll;

constexpr uid_t kOtherUser = 4242;

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class OpenHandOff : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user's victim";
        // att and att/d are another user's; victim is root's own.
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        folder("att");
        folder("att/d");
        std::ofstream(path("att/d/secret.conf")) << "shown\n";
        folder("victim");
        std::ofstream(path("victim/secret.conf")) << "victim\n";
        ::chmod(path("victim/secret.conf").c_str(), 0600);
        std::ofstream(path("victim/victim-only")) << "";
        // The stand-in reads a file it is handed, and lists a folder.
        ASSERT_TRUE(coretest::writeFile(bin / "xdg-open",
                                        "#!/bin/sh\nf=\"${1#file://}\"\n{ if [ -d \"$f\" ]; then /bin/ls \"$f\"; else "
                                        "/bin/cat \"$f\"; fi; echo handed; } >> '" +
                                            (bin / "log") + "' 2>/dev/null\n",
                                        0755));
        const char* p = std::getenv("PATH");
        savedPath = p ? p : "";
        ::setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
        platform::setDocumentOpener(nullptr);
    }
    void TearDown() override {
        stopSwapping();
        if (accountAdded) ::umount2("/etc/passwd", MNT_DETACH);
        platform::setDocumentOpener(&desktop.opener);
        if (!savedPath.empty()) ::setenv("PATH", savedPath.c_str(), 1);
        BrowserFixture::TearDown();
    }
    void giveAttToTheOtherUser() {
        for (const char* rel : {"att", "att/d", "att/d/secret.conf"})
            ASSERT_EQ(::chown(path(rel).c_str(), kOtherUser, kOtherUser), 0);
    }
    // The other user's loop: att/d moved away and a link to victim put at
    // its name, then put back, again and again.
    void startSwapping(gid_t group = kOtherUser) {
        swapper = ::fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
            const std::string d = path("att/d"), d2 = path("att/d2"), victim = path("victim");
            for (;;) {
                if (::rename(d.c_str(), d2.c_str()) != 0) ::_exit(3);
                (void)::symlink(victim.c_str(), d.c_str());
                ::usleep(300);
                (void)::unlink(d.c_str());
                (void)::rename(d2.c_str(), d.c_str());
                ::usleep(300);
            }
        }
    }
    void stopSwapping() {
        if (swapper <= 0) return;
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        swapper = -1;
        if (::access(path("att/d2").c_str(), F_OK) == 0) {
            ::unlink(path("att/d").c_str());
            ::rename(path("att/d2").c_str(), path("att/d").c_str());
        }
    }
    TreeNodePtr shownFile() { return openDownTo("att/d/secret.conf"); }
    // Double clicks the row `times` times; returns how many were handed to
    // the opener, once every opener started has ended.
    int doubleClick(const TreeNodePtr& row, int times) {
        const std::size_t before = desktop.alerts.messages.size();
        for (int i = 0; i < times; ++i) {
            w->MyTreeList_NodeDoubleClick(row, 0, 0);
            QApplication::processEvents();
        }
        const int handed = times - int(desktop.alerts.messages.size() - before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return count(readAll(bin / "log"), "handed") >= handed; }, 30000));
        return handed;
    }

    // The other user's account, its primary group root, listed for this
    // thread alone (whose mounts become its own): the window's checks run
    // here, and the opener and the swapping loop start from here.
    void addAccountInRootsGroup() {
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(
            testsupport::bindWithLine("/etc/passwd", "other:x:4242:0::/nonexistent:/usr/sbin/nologin", bin / "passwd"),
            "");
        accountAdded = true;
    }
    // Whether the other user's loop was seen at work.
    bool seenSwapped() {
        for (int i = 0; i < 200000; ++i) {
            struct stat st {};
            if (::lstat(path("att/d").c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
        }
        return false;
    }

    testsupport::ScratchFolder bin;
    std::string savedPath;
    pid_t swapper = -1;
    bool accountAdded = false;
};

TEST_F(OpenHandOff, AnotherUsersFolderOnTheWayNeverLeadsTheOpenerElsewhere) {
    giveAttToTheOtherUser();
    for (const int action : {1, 2}) {
        SCOPED_TRACE(action == 1 ? "open" : "locate");
        app.NodeActionFolder = action;
        const TreeNodePtr row = shownFile();
        startSwapping();
        const int handed = doubleClick(row, 60);
        stopSwapping();
        const std::string log = readAll(bin / "log");
        EXPECT_EQ(count(log, "victim"), 0) << handed << " hand-offs:\n" << log;
        // Each refusal names its cause, whichever the swap's moment.
        ASSERT_FALSE(desktop.alerts.messages.empty());
        for (const QString& m : desktop.alerts.messages)
            EXPECT_TRUE(m.contains("another user") || m.contains("no longer")) << m.toStdString();
        delete MainWindow::existing();
        desktop.alerts.messages.clear();
        ASSERT_TRUE(coretest::writeFile(bin / "log", ""));
    }
}

// Where only root and the program's user can change the folders on the way
// (a sticky shared folder included), the item is handed over as before.
TEST_F(OpenHandOff, FoldersOnlyRootAndTheUserChangeAreHandedOver) {
    for (const int action : {1, 2}) {
        SCOPED_TRACE(action == 1 ? "open" : "locate");
        app.NodeActionFolder = action;
        const TreeNodePtr row = shownFile();
        EXPECT_EQ(doubleClick(row, 1), 1);
        const std::string log = readAll(bin / "log");
        EXPECT_EQ(log, action == 1 ? "shown\nhanded\n" : "secret.conf\nhanded\n");
        EXPECT_TRUE(desktop.alerts.messages.empty()) << desktop.alerts.messages.front().toStdString();
        delete MainWindow::existing();
        ASSERT_TRUE(coretest::writeFile(bin / "log", ""));
    }
}

// Root's own folder on the way that another user may write all the same:
// through an access control list naming them (0775 root:root by its mode),
// or through root being their primary group. Their loop swaps root's
// att/d with a link to root's victim folder; nothing of victim is ever
// opened or listed.
TEST_F(OpenHandOff, RootsFolderAnotherUserMayWriteNeverLeadsTheOpenerElsewhere) {
    ASSERT_EQ(::chmod(path("att").c_str(), 0775), 0);
    const struct {
        const char* name;
        bool accessList;
        gid_t theirGroup;
    } cases[] = {
        {"access list", true, kOtherUser},
        {"primary group root", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accessList) {
            ASSERT_EQ(
                testsupport::setAccessList(path("att"), 0775, {{testsupport::AccessEntry::Kind::User, kOtherUser, 7}}),
                0);
        } else {
            ASSERT_EQ(::removexattr(path("att").c_str(), "system.posix_acl_access"), 0);
            ASSERT_EQ(::chmod(path("att").c_str(), 0775), 0);
            addAccountInRootsGroup();
        }
        for (const int action : {1, 2}) {
            SCOPED_TRACE(action == 1 ? "open" : "locate");
            app.NodeActionFolder = action;
            const TreeNodePtr row = shownFile();
            startSwapping(c.theirGroup);
            ASSERT_TRUE(seenSwapped()) << "the other user's loop swaps nothing";
            const int handed = doubleClick(row, 100);
            stopSwapping();
            const std::string log = readAll(bin / "log");
            EXPECT_EQ(count(log, "victim"), 0) << handed << " hand-offs:\n" << log;
            EXPECT_EQ(handed, 0);
            // Refused for the folder, or, when the swap came first, for the row's item gone.
            for (const QString& m : desktop.alerts.messages)
                EXPECT_TRUE(m.contains(QString::fromStdString(path("att")) + "\u201d on its way can be changed") ||
                            m.contains("no longer"))
                    << m.toStdString();
            delete MainWindow::existing();
            desktop.alerts.messages.clear();
            ASSERT_TRUE(coretest::writeFile(bin / "log", ""));
        }
    }
}

}  // namespace
