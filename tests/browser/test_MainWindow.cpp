/*
 * Tests the main browser window against a fake desktop: the listed volumes, the window's look, the
 * volume watch, the root folder chooser, closing, and the start-up update check. Each test first
 * scripts what the fakes will answer (volumes, dialog folders, app settings) and then opens the
 * window with open(). It then drives a menu item, a toolbar action or a handler such as
 * MyTimer_Action or ReadFolder directly. Results are read back from the tree model and from what
 * the fakes recorded: alerts, sounds and dialog calls. A script set after the window opens is seen
 * only by the next call that reads it.
 */
#include "MainWindowTest.h"
#include "app/App.h"
#include "app/MyMenu.h"
#include "app/Sounds.h"
#include "app/TheToolBar.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "info/HiddenList.h"
#include "info/HiddenListCarrier.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Quit.h"
#include "support/Fakes.h"
#include "support/ScratchFolder.h"
#include "update/UpdateServer.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

using app::MyMenu;
namespace res = app::res;
using browser::BrowserTreeView;
using browser::MainWindow;
using browser::NodePicture;
using browser::TreeAppearance;
using browser::TreeModel;

namespace {

class Browser : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Set after the base SetUp so it wins over whatever that set; a test that wants deletions,
        // such as ToolbarOpenAppliesTheSettings, turns them back on before open().
        app.FlagDelete = false;
    }
    using MainWindowTest::rootNames;
};

TEST_F(Browser, OpensListingTheVolumesWithDiskPictures) {
    MainWindow* w = open();
    EXPECT_EQ(w->windowTitle(), "Vantorel");
    // The fake volume list gives two roots: "/" and the stick, whose item path, checked below, is
    // its mount point rather than its label.
    EXPECT_EQ(rootNames(w), (std::vector<QString>{"/", "USB STICK"}));
    for (const auto& n : w->tree()->model()->roots()) {
        EXPECT_EQ(n->picture, NodePicture::HardDisk);
        EXPECT_TRUE(n->hasExpander);
        EXPECT_FALSE(n->ItemData.isNull());
    }
    EXPECT_EQ(w->tree()->model()->roots()[1]->ItemData.path(), "/media/nobody/USB STICK");
    // MountedVolumes holds the count the volume watch compares against on each later
    // MyTimer_Action.
    EXPECT_EQ(w->MountedVolumes, 2);
    EXPECT_FALSE(w->flags().HexaIsAvailable());
    EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled()) << "deletions are off by default";
    EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_FALSE(w->MyFolderItem.has_value());
}

TEST_F(Browser, WindowAsAUserSeesIt) {
    MainWindow* w = open();
    EXPECT_EQ(w->centralWidget()->size(), QSize(400, 495)) << "the content, below the menu bar and toolbar";
    // The tree keeps margins in the 400×495 content: 20 + 360 + 20 = 400 across, and 14 above plus
    // 461 plus 20 below = 495 down.
    EXPECT_EQ(QRect(w->MyTreeList->mapTo(w->centralWidget(), QPoint(0, 0)), w->MyTreeList->size()),
              QRect(20, 14, 360, 461));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);

    // No caption shows up as a tooltip, and no menu offers to hide the toolbar.
    QWidget* button = w->MyToolBar->widgetForAction(w->MyToolBar->ToolInfos);
    ASSERT_TRUE(button);
    // A ToolTip help event sent straight to the button asks for its tooltip as hovering would, so
    // no visible tooltip means the caption is not offered as one.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &tip);
    EXPECT_FALSE(QToolTip::isVisible());
    // A context menu event on a toolbar would normally pop up its show/hide menu; no active popup
    // afterwards shows that none opened.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), w->MyToolBar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w->MyToolBar, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Renders the tree and answers the colours along one row's right end.
std::set<QRgb> rowEdgeColours(BrowserTreeView* tree, int row) {
    // Samples one column, 3 px in from the viewport's right edge, across every pixel row of the
    // item's rectangle; the set collapses repeats, so a uniformly painted row gives exactly one
    // colour.
    const QRect r = tree->visualRect(tree->model()->index(row, 0));
    const QImage img = tree->viewport()->grab().toImage();
    std::set<QRgb> out;
    for (int y = r.top(); y <= r.bottom(); ++y) out.insert(img.pixel(tree->viewport()->width() - 3, y));
    return out;
}

TEST_F(Browser, PlainSelectionIsOneColourAndNoRowShowsAFocusFrame) {
    // Quartz shading off keeps the selection flat, and whole-line selection carries it out to the
    // sampled column; 0x336699 is read as the RGB triple 0x33, 0x66, 0x99.
    app.FlagQuartz = false;
    app.FlagWholeLine = true;
    app.DisplaySelectColor = 0x336699;
    MainWindow* w = open();
    // With focus on the tree any focus frame would be painted, and a frame would add a second
    // colour to the sampled set.
    w->MyTreeList->setFocus();
    EXPECT_EQ(rowEdgeColours(w->MyTreeList, 0), (std::set<QRgb>{QColor(Qt::white).rgb()}))
        << "nothing is selected at the start, so the first row is plain";
    w->MyTreeList->selectionModel()->select(w->tree()->model()->index(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(rowEdgeColours(w->MyTreeList, 1), (std::set<QRgb>{QColor(0x33, 0x66, 0x99).rgb()}));
}

TEST_F(Browser, FontSizeIsInPixelsSoRowsHoldTheirText) {
    app.DisplayFontSize = 24;
    MainWindow* w = open();
    EXPECT_EQ(w->MyTreeList->font().pixelSize(), 24);
    // The row is 6 px taller than the font's pixel size: 24 gives 30 here, as 14 gives 20 in the
    // next test.
    EXPECT_EQ(w->MyTreeList->visualRect(w->tree()->model()->index(0, 0)).height(), 30);
}

TEST_F(Browser, TreeAppearanceFollowsTheSettings) {
    app.DisplayFontSize = 14;
    app.FlagQuartz = false;
    app.DisplaySelectColor = 0x336699;
    app.DisplayOddLine = 0xEEEEEE;
    app.ValueExpanderNode = 1;
    MainWindow* w = open();
    const TreeAppearance& a = w->MyTreeList->appearance();
    EXPECT_EQ(a.NodeHeight, 20);
    EXPECT_FALSE(a.QuartzShading);
    EXPECT_TRUE(a.HasSelectionColor);
    EXPECT_EQ(w->MyTreeList->palette().color(QPalette::Highlight), QColor(0x33, 0x66, 0x99));
    // Rows alternate: row 1 takes DisplayOddLine, row 0 stays white.
    EXPECT_EQ(w->MyTreeList->rowColour(1), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(w->MyTreeList->rowColour(0), QColor(Qt::white));
    EXPECT_EQ(a.MacExpanderStyle, 1);
    EXPECT_EQ(w->MyTreeList->sizeHintForRow(0), 20);
}

TEST_F(Browser, VolumeWatchSignalsEachChangeOnce) {
    MainWindow* w = open();
    // One more volume is mounted; the poll adds its root (3 in all), plays the submarine sound
    // once, and stores the new count.
    volumes = sampleVolumes({"/media/nobody/USB STICK", "/media/nobody/CARD"});
    w->MyTimer_Action();
    ASSERT_EQ(desktop.sounds->played.size(), 1u);
    EXPECT_EQ(desktop.sounds->played[0], res::Submarine().get());
    EXPECT_EQ(rootNames(w).size(), 3u);
    EXPECT_EQ(w->MountedVolumes, 3);
    w->MyTimer_Action();
    EXPECT_EQ(desktop.sounds->played.size(), 1u) << "no change, no signal";
}

TEST_F(Browser, VolumeWatchWithBothSettingsOffStillStoresTheCount) {
    app.FlagSoundVolume = false;
    app.FlagUpdateVolume = false;
    MainWindow* w = open();
    // The stick is unmounted; with both settings off there is no sound and no tree update, yet the
    // count still drops from 2 to 1.
    volumes = sampleVolumes({});
    w->MyTimer_Action();
    EXPECT_TRUE(desktop.sounds->played.empty());
    EXPECT_EQ(rootNames(w).size(), 2u) << "the unmounted volume stays listed";
    EXPECT_EQ(w->MountedVolumes, 1);
}

TEST_F(Browser, ChosenFolderBecomesTheOnlyRoot) {
    QTemporaryDir dir;
    // The name holds a space, quotes, a semicolon, a dollar sign, a newline and the byte 0xFF,
    // which is not valid UTF-8.
    const std::string weird = dir.path().toStdString() + "/a b 'q' ;$x\n\xff";
    ASSERT_EQ(::mkdir(weird.c_str(), 0700), 0);
    desktop.dialogs.folders.push_back(weird);
    MainWindow* w = open();
    MyMenu::instance().item("FileOpenFolder")->trigger();
    EXPECT_EQ(desktop.dialogs.lastCaption, "Select");
    EXPECT_EQ(desktop.dialogs.lastPrompt, "Select a root folder…");
    ASSERT_EQ(w->tree()->model()->rootCount(), 1);
    const auto root = w->tree()->model()->root(0);
    EXPECT_EQ(root->ItemData.path(), weird) << "the bytes of the name survive";
    // The label escapes what it cannot show: the newline becomes \n and the stray byte \xFF, while
    // the path keeps the raw bytes.
    EXPECT_EQ(root->text, "a b 'q' ;$x\\n\\xFF");
    EXPECT_EQ(root->picture, NodePicture::Folder);
    // FolderItemRole answers the path as raw bytes, so it compares equal to the original
    // std::string.
    EXPECT_EQ(w->tree()
                  ->model()
                  ->data(w->tree()->model()->index(0, 0), TreeModel::FolderItemRole)
                  .toByteArray()
                  .toStdString(),
              weird);
    // A name that is not UTF-8 is more than the folder's own removal can name.
    ::rmdir(weird.c_str());
}

TEST_F(Browser, CancelledChooserChangesNothing) {
    MainWindow* w = open();
    // Hexa is enabled beforehand to show that a cancelled chooser leaves toolbar state alone too;
    // with no folder scripted, the fake dialog answers as cancelled.
    w->MyToolBar->ToolHexa->setEnabled(true);
    w->ReadFolder();
    EXPECT_EQ(desktop.dialogs.asked, 1);
    EXPECT_EQ(rootNames(w).size(), 2u);
    EXPECT_TRUE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// A choice that cannot become the root says why: gone is not a matter of rights.
TEST_F(Browser, AChoiceThatCannotBeOpenedBeepsAndSaysWhy) {
    desktop.dialogs.folders.push_back(std::string("/nonexistent/for/sure"));
    MainWindow* w = open();
    w->ReadFolder();
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[0], "beep");
    // The message quotes the path in curly quotes and gives strerror(ENOENT) as the reason, so a
    // missing folder is not reported as a rights problem.
    EXPECT_EQ(desktop.alerts.events[1], QString::fromUtf8("\u201c/nonexistent/for/sure\u201d cannot be opened: ") +
                                            QString::fromLocal8Bit(std::strerror(ENOENT)) + ".");
    EXPECT_EQ(rootNames(w).size(), 2u) << "the tree is left as it was";
    EXPECT_TRUE(w->MyTreeList->isEnabled());
}

TEST_F(Browser, RootsMenuAndDropDownListTheVolumesAgain) {
    QTemporaryDir dir;
    desktop.dialogs.folders.push_back(dir.path().toStdString());
    MainWindow* w = open();
    w->ReadFolder();
    ASSERT_EQ(w->tree()->model()->rootCount(), 1);
    // FileOpenRoot replaces the single folder root with the two volume roots again.
    MyMenu::instance().item("FileOpenRoot")->trigger();
    EXPECT_EQ(w->tree()->model()->rootCount(), 2);
    w->ReadFolder();  // no folder scripted: cancelled
    ASSERT_NE(w->MyToolBar->ToolOpen->menu(), nullptr);
    desktop.dialogs.folders.push_back(dir.path().toStdString());
    // Drop-down entry 1 is "Folder…" and picks the folder scripted just above; entry 0, "Volumes",
    // relists the volumes.
    w->MyToolBar->ToolOpen->menu()->actions()[1]->trigger();
    EXPECT_EQ(w->tree()->model()->rootCount(), 1);
    w->MyToolBar->ToolOpen->menu()->actions()[0]->trigger();
    EXPECT_EQ(w->tree()->model()->rootCount(), 2);
}

TEST_F(Browser, ClosingDeletesTheVersionsCacheAndQuits) {
    MainWindow* w = open();
    const std::string cache = desktop.prefsFolder() + "/.VNTVersions.txt";
    QDir().mkpath(QString::fromStdString(desktop.prefsFolder()));
    std::ofstream(cache) << "Vantorel;v1.3.6;2026-12-01";
    // Event_Close ends by throwing QuitRequested, so the cache removal is checked after the throw;
    // the second call shows a missing cache does not stop the quit.
    EXPECT_THROW(w->Event_Close(), platform::QuitRequested);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(cache)));
    EXPECT_THROW(w->Event_Close(), platform::QuitRequested) << "no cache is no failure";
}

// A save replaced a folder's list of hidden items while another program
// kept the old list open for writing: what that program writes once the
// program has ended reaches no list, and the program says so as it ends,
// naming the folder. Once the other program closed the list, nothing is said.
TEST_F(Browser, QuittingNamesTheFolderWhoseReplacedHiddenListIsStillWritten) {
    MainWindow* w = open();
    testsupport::ScratchFolder tmp;
    const std::string list = tmp.path() + "/.hidden";
    std::ofstream(list) << "first\nitem\n";
    // Two pipes keep the processes in step: the child reports on ready once it holds the list
    // open, then blocks reading done until the parent lets it exit.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Another program holding the list open until it is told to end.
        const int fd = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        char c = 'o';
        // Exit code 3 marks a child that could not open the list or talk over the pipes.
        if (fd < 0 || ::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(3);
        ::_exit(0);
    }
    char c = 0;
    // Waiting for the byte guarantees the list is held open before it is replaced.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const int folder = ::open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    info::HiddenList::Result r = info::HiddenList::replaceLine(folder, "item", std::nullopt);
    ASSERT_TRUE(r.done());
    // The replaced list is handed to the carrier, which Event_Close consults for lists still open
    // elsewhere.
    info::HiddenListCarrier::carry(std::move(r.replaced));
    // Cleared so only what the close itself says is counted.
    desktop.alerts.messages.clear();
    EXPECT_THROW(w->Event_Close(), platform::QuitRequested);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].contains(QString::fromStdString(tmp.path())))
        << desktop.alerts.messages[0].toStdString();

    // The other program closes the list: a later replacement leaves
    // nothing to say.
    int status = 0;
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    // Reaping the child makes sure its handle on the old list is closed before the next
    // replacement.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    r = info::HiddenList::replaceLine(folder, "first", std::nullopt);
    ASSERT_TRUE(r.done());
    info::HiddenListCarrier::carry(std::move(r.replaced));
    desktop.alerts.messages.clear();
    EXPECT_THROW(w->Event_Close(), platform::QuitRequested);
    EXPECT_TRUE(desktop.alerts.messages.empty());
    for (int fd : {ready[0], ready[1], done[0], done[1], folder}) ::close(fd);
}

TEST_F(Browser, ToolbarOpenAppliesTheSettings) {
    app.FlagDelete = true;
    app.SpotlightIsAvailable = false;
    MainWindow* w = open();
    // Even with FlagDelete on, Delete stays disabled until a row is clicked; Search follows
    // SpotlightIsAvailable.
    EXPECT_TRUE(w->MyToolBar->ToolDel->isEnabled() == false) << "new roots disable Delete until a click";
    EXPECT_FALSE(w->MyToolBar->ToolSearch->isEnabled());
    const auto entries = w->MyToolBar->ToolOpen->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Volumes");
    EXPECT_EQ(entries[1]->text(), "Folder…");
}

// What the user sees when a message comes: is the main window on screen?
struct SeeingAlerts : platform::Alerts {
    // Alerts in order: "beep" for a beep, else the message text.
    std::vector<QString> events;
    bool mainOnScreen = false;
    void beep() override { events.push_back("beep"); }
    void msgBox(const QString& text, QWidget*) override {
        events.push_back(text);
        MainWindow* m = MainWindow::existing();
        // Sampled at the moment of the message: the window must exist, be visible, and have an
        // exposed native window.
        mainOnScreen = m && m->isVisible() && m->windowHandle() && m->windowHandle()->isExposed();
    }
};

TEST_F(Browser, WithoutNetworkTheStartUpCheckSpeaksOverTheOpenWindow) {
    // Port 1 on the loopback address refuses connections, so the update check fails without
    // reaching the network.
    ASSERT_TRUE(update::UpdateServer::override(QUrl("http://127.0.0.1:1"), ""));
    SeeingAlerts seen;
    platform::setAlerts(&seen);
    struct Restore {
        TestDesktop& d;
        // Runs on every way out of the test, including failed assertions, so later tests get the
        // fake alerts and the real server back.
        ~Restore() {
            platform::setAlerts(&d.alerts);
            update::UpdateServer::reset();
        }
    } restore{desktop};
    // No versions file from an earlier check: the network is asked.
    ::unlink((desktop.prefsFolder() + "/.VNTVersions.txt").c_str());
    app.FlagUpdate = true;
    // instance() builds the window without showing it; processing events here lets any start-up
    // work run before the show.
    MainWindow* w = MainWindow::instance();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.events.empty()) << "nothing is said before the window is on screen";
    w->show();
    // Waits, with qWaitFor's default timeout, until the start-up check has finished and reported.
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->startupCheckPending(); }));
    EXPECT_EQ(seen.events, (std::vector<QString>{"beep", "Connection failed !"}));
    EXPECT_TRUE(seen.mainOnScreen);
}

}  // namespace
