/*
 * Runs the main window's search end to end: the sheet's answers or a query text go to
 * ExecuteQuery, a walk over the search roots finds items, and those items replace the tree's
 * roots. SetUp builds a small home folder holding an application bundle, a one-file application,
 * visible, hidden and non-UTF-8 names and a link, and narrows the roots to that folder and one
 * unmounted volume. The checks cover refused input, Escape on the wait window, the state new roots
 * leave behind, the hexadecimal view, and folders another user swaps for links between the walk
 * and the rows it makes.
 */
#include "MainWindowTest.h"
#include "SetFlags.h"
#include "app/App.h"
#include "app/TheToolBar.h"
#include "browser/FolderTree.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/system/UniqueFd.h"
#include "search/SearchRunner.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"
#include "support/DeepTree.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using browser::MainWindow;
using browser::NodePicture;

using search::SearchRunner;
using search::SpotlightWindow;
using search::WaitWindow;

namespace {

// Creates or truncates the file and writes the text through a descriptor; a failing ASSERT here
// ends only this helper.
void touch(const std::string& path, const std::string& text = "x") {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_GE(fd.get(), 0) << path;
    ASSERT_EQ(::write(fd.get(), text.data(), text.size()), ssize_t(text.size()));
}

class Search : public MainWindowTest {
protected:
    void SetUp() override {
        // Set before the base SetUp; the starting roots, "/" and this unmounted volume, come from
        // it, as CancelLeavesTheTreeAlone expects.
        volumes = sampleVolumes({"/media/nobody/Not Mounted Here"});
        MainWindowTest::SetUp();
        app.SpotlightIsAvailable = true;
        const std::string h = desktop.homePath();
        // A folder named like an application with an Info.plist inside, found as a program with an
        // expander; Tool.app is a single script file, found as a document.
        ASSERT_EQ(::mkdir((h + "/Mail.app").c_str(), 0755), 0);
        touch(h + "/Mail.app/Info.plist");
        touch(h + "/Tool.app", "#!/bin/sh\n");
        ASSERT_EQ(::mkdir((h + "/Documents").c_str(), 0755), 0);
        touch(h + "/Documents/report 2008.txt", "the invoice");
        // Hidden by its leading dot, found only when a query asks for invisible items.
        touch(h + "/Documents/.report.txt");
        touch(h + "/Documents/caf\xE9 report.txt");
        // A link to Documents: a walk that followed it would find every report twice.
        ASSERT_EQ(::symlink("Documents", (h + "/Shortcut").c_str()), 0);
        // The window's search covers every volume, "/" among them: these
        // tests look at their own home folder alone.
        MainWindow::setSearchRootsSource([h] { return std::vector<std::string>{h, "/media/nobody/Not Mounted Here"}; });
        w = MainWindow::instance();
        w->show();
    }
    void TearDown() override {
        // Clears the roots override set in SetUp.
        MainWindow::setSearchRootsSource(nullptr);
        MainWindowTest::TearDown();
        // A name that is not UTF-8 is more than the home folder's own
        // removal can name: emptied here through descriptors instead.
        coretest::removeDeepContents(desktop.homePath());
    }
    std::vector<QString> rootNames() { return MainWindowTest::rootNames(w); }
    // Fills the sheet when it shows, then presses one of its buttons.
    void answerSheet(std::function<void(SpotlightWindow*)> fill, int button = 1) {
        whenModal("SpotlightWindow", [fill, button](QWidget* widget) {
            auto* sheet = static_cast<SpotlightWindow*>(widget);
            fill(sheet);
            // ExitBtn[1] runs the search and ExitBtn[0] cancels, as the calls passing 0 show.
            sheet->ExitBtn[button]->click();
        });
    }
    // What every finished or failed search must leave: nothing current from the old roots, every
    // command flag and toolbar button off, the wait window gone and the volume timer running.
    void expectFreshTreeState() {
        EXPECT_FALSE(w->MyFolderItem) << "nothing the old roots showed stays current";
        EXPECT_FALSE(w->flags().DeleteIsAvailable());
        EXPECT_FALSE(w->flags().FileIsAvailable());
        EXPECT_FALSE(w->flags().HexaIsAvailable());
        EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled());
        EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
        EXPECT_EQ(WaitWindow::existing(), nullptr);
        EXPECT_TRUE(w->MyTimer->isActive()) << "the volume watch runs again";
    }

    MainWindow* w = nullptr;
};

// Everything is switched on first so that expectFreshTreeState proves the search turned it off.
TEST_F(Search, FoundItemsBecomeTheRoots) {
    pressFirstRoot(w);
    setFlags(w, {.file = true, .hexa = true, .del = true});
    w->MyToolBar->ToolDel->setEnabled(true);
    w->MyToolBar->ToolHexa->setEnabled(true);
    answerSheet([](SpotlightWindow* s) {
        s->LabelEdit[0]->setText(".APP");
        s->CondMenu[0]->setCurrentIndex(4);  // ends with
    });
    w->ShowSpotlight();
    // The upper-case text still matches both application names.
    ASSERT_EQ(rootNames(), (std::vector<QString>{"Mail.app", "Tool.app"}));
    const auto mail = w->tree()->model()->root(0);
    EXPECT_EQ(mail->picture, NodePicture::Prog);
    EXPECT_TRUE(mail->hasExpander);
    EXPECT_EQ(mail->ItemData.path(), desktop.homePath() + "/Mail.app");
    const auto tool = w->tree()->model()->root(1);
    EXPECT_EQ(tool->picture, NodePicture::Document) << "a one-file application is a document";
    EXPECT_FALSE(tool->hasExpander);
    expectFreshTreeState();
    EXPECT_TRUE(desktop.alerts.events.empty());
    // Runs the sheet's deferred deletion so existing() can report it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SpotlightWindow::existing(), nullptr) << "the sheet is closed after every search";
}

TEST_F(Search, NamesAreShownAndLinksNotFollowed) {
    // A query text passed straight in, without the sheet.
    w->ExecuteQuery(R"~(kMDItemDisplayName="*report*"c)~");
    // The shown name writes the byte that is not UTF-8 as an escape while the path keeps the byte
    // itself; the link to Documents adds no second copy.
    EXPECT_EQ(rootNames(), (std::vector<QString>{QString("caf\\xE9 report.txt"), "report 2008.txt"}));
    EXPECT_EQ(w->tree()->model()->root(0)->ItemData.path(), desktop.homePath() + "/Documents/caf\xE9 report.txt")
        << "the item keeps the name's bytes";
    w->ExecuteQuery(R"~((kMDItemDisplayName="*report*"c) && kMDItemFSInvisible="1")~");
    EXPECT_EQ(rootNames(), (std::vector<QString>{".report.txt"})) << "a second search replaces the first";
}

TEST_F(Search, CancelLeavesTheTreeAlone) {
    answerSheet([](SpotlightWindow* s) { s->LabelEdit[0]->setText("Mail.app"); }, 0);
    w->ShowSpotlight();
    // The starting roots, unchanged.
    EXPECT_EQ(rootNames(), (std::vector<QString>{"/", "Not Mounted Here"}));
    EXPECT_TRUE(desktop.alerts.events.empty());
}

TEST_F(Search, NoCriteriaRunsNothing) {
    // Only the invisible menu is set, with no text on any row, so nothing is run.
    answerSheet([](SpotlightWindow* s) { s->InvisibleMenu->setCurrentIndex(2); });
    w->ShowSpotlight();
    EXPECT_EQ(rootNames().size(), 2u);
}

TEST_F(Search, RefusedTextEndsWithAnEmptyTreeAndAMessage) {
    // "(" on an empty row 0 passes the sheet's count but never reaches the text.
    answerSheet([](SpotlightWindow* s) {
        s->ParIn_MouseDown(0, 0, 0);
        s->ActCB[1]->click();
        s->LabelEdit[1]->setText("Mail.app");
        s->ParOut_MouseDown(1, 0, 0);
    });
    w->ShowSpotlight();
    EXPECT_TRUE(rootNames().empty());
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep", "Search error : The parentheses do not match: a \")\" closes nothing."}));
    expectFreshTreeState();
}

TEST_F(Search, EscapeStopsTheSearchAndSaysHowFarItWent) {
    // The walk begins only once Escape has reached the wait window.
    std::promise<void> pressed;
    std::shared_future<void> done = pressed.get_future().share();
    // The walk's thread waits here until the promise is set, at most 20 seconds, so it cannot
    // finish before Escape arrives.
    SearchRunner::setWorkerStartHook([done] { done.wait_for(std::chrono::seconds(20)); });
    whenModal("WaitWindow", [&pressed](QWidget* wait) {
        QTest::keyClick(wait, Qt::Key_Escape);
        // Set after Escape, so the walk starts with the stop already asked for.
        pressed.set_value();
    });
    w->ExecuteQuery(R"~(kMDItemDisplayName="*")~");
    // Cleared so the next search runs without waiting.
    SearchRunner::setWorkerStartHook(nullptr);
    EXPECT_TRUE(rootNames().empty()) << "stopped before its first entry, the search found nothing";
    // A stop gives a message with its counts but no beep, unlike a search error.
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"The search was stopped after 0 items: 0 found."}));
    expectFreshTreeState();

    w->ExecuteQuery(R"~(kMDItemDisplayName="Tool.app")~");
    EXPECT_EQ(rootNames(), (std::vector<QString>{"Tool.app"})) << "the next search runs whole";
    // Still only the earlier message: the second search adds no alert.
    EXPECT_EQ(desktop.alerts.events.size(), 1u);
}

TEST_F(Search, ATextBeyondTheBoundIsASearchError) {
    // 70000 characters, more than the 64 KiB the message names.
    const QString value(70000, QChar('a'));
    w->ExecuteQuery(QString(R"~(kMDItemDisplayName="*%1*"c)~").arg(value));
    EXPECT_TRUE(rootNames().empty());
    EXPECT_EQ(
        desktop.alerts.events,
        (std::vector<QString>{"beep", "Search error : The search text is too long: it may hold 64 KiB at most."}));
    expectFreshTreeState();
}

TEST_F(Search, UnknownDateIsRefusedBeforeAnythingRuns) {
    answerSheet([](SpotlightWindow* s) {
        s->LabelEdit[0]->setText("Mail.app");
        s->ActCB[3]->click();
        s->LabelDateEDit->setEditText("soon");
    });
    w->ShowSpotlight();
    EXPECT_EQ(rootNames().size(), 2u) << "the tree is left as it was";
    // The first event is the beep, then the message.
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[1],
              "Date error ! \"soon\" is not a date. Type it as 2008-05-12, or choose a day in the list.");
}

TEST_F(Search, DateRowFindsRecentItems) {
    answerSheet([](SpotlightWindow* s) {
        s->LabelEdit[0]->setText("*.txt");
        s->ActCB[3]->click();
        s->TypeMenu[3]->setCurrentIndex(1);  // Modification, "=" Today
    });
    w->ShowSpotlight();
    // Files made in SetUp were modified today, so both visible .txt files match; the hidden one
    // does not.
    EXPECT_EQ(rootNames(), (std::vector<QString>{QString("caf\\xE9 report.txt"), "report 2008.txt"}));
}

}  // namespace

namespace {

// The hexadecimal view is closed as the sheet is about to show, even if the sheet is cancelled,
// and closed again by a search run directly.
TEST_F(Search, HexadecimalViewClosesBeforeTheSheetAndAfterARun) {
    pressFirstRoot(w);
    w->hexaSwitch().open();
    ASSERT_TRUE(w->hexaSwitch().isOpen());
    answerSheet([](SpotlightWindow*) {}, 0);
    w->ShowSpotlight();
    EXPECT_FALSE(w->hexaSwitch().isOpen()) << "closed before the sheet, even when cancelled";
    w->hexaSwitch().open();
    ASSERT_TRUE(w->hexaSwitch().isOpen());
    w->ExecuteQuery(R"~(kMDItemDisplayName="Tool.app")~");
    EXPECT_FALSE(w->hexaSwitch().isOpen());
    EXPECT_EQ(rootNames(), (std::vector<QString>{"Tool.app"}));
}

}  // namespace

namespace {

// Another user waits, with inotify, for the walk to finish reading a folder
// it can write, then moves that folder away and puts a link to a folder of
// the user's own in its place: the row the search shows for the file it
// found there holds that file or nothing, never the other folder's file of
// the same name.
TEST_F(Search, ARowHoldsWhatTheWalkReadNotWhatItsPathLeadsToAfterwards) {
    const std::string h = desktop.homePath();
    // World-writable, like a shared folder any user may change.
    ASSERT_EQ(::mkdir((h + "/att").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((h + "/att/d").c_str(), 0777), 0);
    touch(h + "/att/d/secret.conf", "planted");
    // Identity of the file the walk will find, taken before the swap.
    const platform::ItemIdentity planted = platform::ItemIdentity::ofPath((h + "/att/d/secret.conf").c_str());
    QTemporaryDir victimDir;  // outside what the search walks
    ASSERT_TRUE(victimDir.isValid());
    const std::string victim = QFile::encodeName(victimDir.path()).toStdString();
    touch(victim + "/secret.conf", "the user's own secret");
    const platform::ItemIdentity victims = platform::ItemIdentity::ofPath((victim + "/secret.conf").c_str());

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CLOSE_NOWRITE on d fires once the walk closes the descriptor it read the folder through.
    ASSERT_GE(::inotify_add_watch(watch, (h + "/att/d").c_str(), IN_CLOSE_NOWRITE), 0);
    std::atomic<bool> swapped{false};
    std::thread other([&] {
        // The walk closes the folder once it has read and tested it.
        pollfd p{watch, POLLIN, 0};
        // Gives up after 20 seconds; swapped then stays false and the test fails below.
        if (::poll(&p, 1, 20000) != 1) return;
        if (::rename((h + "/att/d").c_str(), (h + "/att/d2").c_str()) != 0) return;
        // d now leads to the user's own folder, which holds a file of the same name.
        if (::symlink(victim.c_str(), (h + "/att/d").c_str()) != 0) return;
        swapped = true;
    });
    // The rows are made once the other user has swapped the folder.
    MainWindow::setSearchFoundProbeForTesting([&] { other.join(); });
    w->ExecuteQuery(R"~(kMDItemDisplayName="secret.conf")~");
    MainWindow::setSearchFoundProbeForTesting(nullptr);
    // Already joined if the probe ran; otherwise joined here so the thread never outlives the
    // test.
    if (other.joinable()) other.join();
    ::close(watch);
    ASSERT_TRUE(swapped) << "the folder was never swapped after the walk read it";

    ASSERT_EQ(rootNames(), (std::vector<QString>{"secret.conf"}));
    const browser::TreeNodePtr row = w->tree()->model()->root(0);
    EXPECT_EQ(row->ItemData.path(), h + "/att/d/secret.conf") << "named as it was found";
    // The identity stored with the row is the planted file's, taken during the walk.
    EXPECT_TRUE(row->shown.sameItem(planted)) << "the row shows the file the walk found";
    // Resolving the row must fail rather than open what the link now leads to.
    const platform::ShownItem found = browser::TreeModel::resolve(*row);
    EXPECT_FALSE(found.valid() && platform::ItemIdentity::of(found.descriptor()).sameItem(victims))
        << "the row holds the other folder's file";
    EXPECT_FALSE(found.valid()) << "reached through the link";
    EXPECT_TRUE(found.error().is(platform::SystemError::Reason::NotShown)) << found.error().text();

    // Pressed, nothing is current that the panels or a command could act on.
    pressFirstRoot(w);
    // Even selected, the row resolves to nothing a command could use.
    EXPECT_FALSE(w->tree()->selection().resolveCurrent().valid());
}

// A folder the search found becomes a root; another user then swaps the
// folder above it for a link to a tree of their own holding the same names.
// Expanding the row finds the folder as every row is found, never through
// that link: the other tree's folder is never listed, nor even opened.
TEST_F(Search, AFoundFolderNeverListsAFolderReachedThroughALinkPutAboveIt) {
    const std::string h = desktop.homePath();
    ASSERT_EQ(::mkdir((h + "/att").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((h + "/att/box").c_str(), 0777), 0);
    touch(h + "/att/box/mine");
    QTemporaryDir otherDir;  // outside what the search walks
    ASSERT_TRUE(otherDir.isValid());
    const std::string other = QFile::encodeName(otherDir.path()).toStdString();
    ASSERT_EQ(::mkdir((other + "/box").c_str(), 0755), 0);
    touch(other + "/box/planted");
    w->ExecuteQuery(R"~(kMDItemDisplayName="box")~");
    // box is found while the path above it is still a real folder.
    ASSERT_EQ(rootNames(), (std::vector<QString>{"box"}));
    const browser::TreeNodePtr row = w->tree()->model()->root(0);
    ASSERT_TRUE(row->hasExpander);
    // The real tree moves aside and att becomes a link to the other tree, which holds box at the
    // same place.
    ASSERT_EQ(::rename((h + "/att").c_str(), (h + "/att2").c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), (h + "/att").c_str()), 0);

    // Non-blocking, so the read below returns at once when nothing opened the other box.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Reports any open of the other tree's box folder.
    ASSERT_GE(::inotify_add_watch(watch, (other + "/box").c_str(), IN_OPEN | IN_ONLYDIR), 0);
    w->SetExpanded(row, true);
    // Waits up to 20 seconds for the background listing, then lets its results reach the tree.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w->workPending(); }, 20000));
    QApplication::processEvents();
    for (const auto& c : row->children) EXPECT_NE(c->ItemData.name(), "planted") << "listed the other tree's folder";
    alignas(inotify_event) char buf[4096];
    // A read with no event pending returns -1; any event means the other box was opened.
    EXPECT_LE(::read(watch, buf, sizeof buf), 0) << "the other tree's folder was opened";
    ::close(watch);
}

}  // namespace
