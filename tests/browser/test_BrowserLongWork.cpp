// Long work in the real window: listings, deletions, copies and dumps run
// while the window's event loop goes on, can be stopped from the progress
// dialog by the keyboard and the mouse, and keep what they had done.
#include "BrowserFixture.h"
#include "platform/system/UniqueFd.h"

#include "browser/BackgroundWork.h"
#include "browser/DuplicateStamp.h"
#include "browser/FolderLister.h"
#include "browser/ReleasedRows.h"
#include "browser/WorkProgress.h"
#include "platform/programs/JobReaper.h"
#include "platform/system/CountText.h"
#include "support/OnDisk.h"

#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

using browser::BackgroundWork;
using browser::DuplicateStamp;
namespace folderLister = browser::folderLister;
using browser::NodePicture;
using browser::TreeNodePtr;
using browser::WorkProgress;

namespace {

using testsupport::readAll;

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string n = e->d_name; n != "." && n != "..") out.insert(n);
        ::closedir(d);
    }
    return out;
}

enum class StopBy { Escape, CancelButton, CloseBox };

// The file system's listing, held at its start until let go, and slowed down
// by a pause when asked: what a person does while a slow folder lists can
// then be done at will. It can also be held at a given point: after the
// folder is read (its count told) or after its first batch of rows.
class HeldListing {
public:
    enum class Point { None, AfterReading, AfterFirstBatch };
    HeldListing() {
        folderLister::set([this](int f, bool invisible, const platform::FolderListing::Batches& to) {
            waitOpen();
            std::this_thread::sleep_for(pause());
            platform::FolderListing::Batches held = to;
            bool first = true;
            held.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t total) {
                if (first && heldAt() == Point::AfterReading) waitOpen();
                const bool more = to.batch(batch, total);
                if (std::exchange(first, false) && heldAt() == Point::AfterFirstBatch) waitOpen();
                return more;
            };
            return platform::FolderListing::listInBatches(f, invisible, held);
        });
    }
    ~HeldListing() {
        release();
        folderLister::set(nullptr);
    }
    void hold() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = false;
        at_ = Point::None;
    }
    // Lets the listing start, holding it again at `at` until release().
    void holdAt(Point at) {
        {
            std::lock_guard<std::mutex> lock(m_);
            at_ = at;
            open_ = false;
            started_ = true;
        }
        opened_.notify_all();
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            open_ = true;
            started_ = false;
            at_ = Point::None;
        }
        opened_.notify_all();
    }
    void slowDown(std::chrono::milliseconds pause) {
        std::lock_guard<std::mutex> lock(m_);
        pause_ = pause;
    }

private:
    void waitOpen() {
        std::unique_lock<std::mutex> lock(m_);
        if (started_) {
            // Past the start; held again at the point asked for.
            started_ = false;
            return;
        }
        opened_.wait(lock, [this] { return open_ || started_; });
        started_ = false;
    }
    std::chrono::milliseconds pause() {
        std::lock_guard<std::mutex> lock(m_);
        return pause_;
    }
    Point heldAt() {
        std::lock_guard<std::mutex> lock(m_);
        return at_;
    }
    std::mutex m_;
    std::condition_variable opened_;
    bool open_ = true;
    bool started_ = false;
    Point at_ = Point::None;
    std::chrono::milliseconds pause_{0};
};

class LongWork : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        WorkProgress::setShowDelay(0);
        DuplicateStamp::setSource([] { return 346; }, [] { return 512u; });
    }
    void TearDown() override {
        // No worker may wait on the listing while the window is going.
        listing.release();
        DuplicateStamp::setSource(nullptr, nullptr);
        WorkProgress::setShowDelay(500);
        BrowserFixture::TearDown();
    }
    // `count` small files "f<i>" in the folder `rel`, each holding its number.
    void manyFiles(const std::string& rel, int count) {
        folder(rel);
        for (int i = 0; i < count; ++i) std::ofstream(path(rel + "/f" + std::to_string(i))) << i;
    }
    // The dialog's Cancel, Escape or close box, as a person uses them.
    static void stopFrom(QProgressDialog* dialog, StopBy how) {
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        switch (how) {
        case StopBy::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case StopBy::CancelButton: {
            QPushButton* cancel = dialog->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        }
        case StopBy::CloseBox: dialog->close(); break;
        }
    }
    // Waits until the running work has done `items`, then stops it from its
    // progress dialog as a person would.
    void stopAfter(std::uint64_t items, StopBy how) {
        BackgroundWork* work = w->runningWork();
        ASSERT_TRUE(work && work->running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return work->control().done() >= items || !work->running(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return work->dialog() && work->dialog()->isVisible(); }, 30000));
        ASSERT_TRUE(work->running()) << "the work ended before it could be stopped";
        stopFrom(work->dialog(), how);
        EXPECT_TRUE(work->control().stopRequested());
        settle();
    }
    // Stops the listings from their progress dialog as a person would.
    void stopListing(StopBy how) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog();
            },
            30000));
        QProgressDialog* dialog = w->tree()->listings().listingProgress()->dialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(dialog->labelText().startsWith(QString::fromUtf8("Listing \u201cbig\u201d\u2026")))
            << dialog->labelText().toStdString();
        stopFrom(dialog, how);
        EXPECT_FALSE(w->listingsRunning());
        EXPECT_FALSE(w->tree()->listings().listingProgress()) << "the dialog goes with the stop";
    }
    static QString stoppedText(int shown) {
        return QString("Listing was stopped: %1 %2 shown, the rest of the folder is not listed.")
            .arg(QString::fromStdString(platform::groupedCount(std::uint64_t(shown))), shown == 1 ? "item" : "items");
    }
    static const char* nameOf(StopBy how) {
        return how == StopBy::Escape ? "Escape" : how == StopBy::CancelButton ? "Cancel button" : "close box";
    }
    HeldListing listing;
};

TEST_F(LongWork, ABigFolderExpandsInBatchesWhileTheEventLoopTurns) {
    platform::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(dir.get(), 0);
    for (int i = 0; i < 30000; ++i) {
        const platform::UniqueFd fd(
            ::openat(dir.get(), ("n" + std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644));
        ASSERT_GE(fd.get(), 0);
    }
    dir.reset();
    openOn();
    // Ticks of a timer on the window's thread, read at each insertion.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    std::vector<int> ticksAtInsert;
    QObject::connect(w->tree()->model(), &QAbstractItemModel::rowsInserted, [&] { ticksAtInsert.push_back(ticks); });
    w->SetExpanded(rootNode(), true);
    EXPECT_TRUE(rootNode()->children.empty()) << "the listing is not made on the window's thread";
    EXPECT_TRUE(w->workPending());
    settle();
    timer.stop();
    ASSERT_GT(ticksAtInsert.size(), 1u) << "the rows come in batches";
    EXPECT_GT(ticksAtInsert.back(), ticksAtInsert.front()) << "the event loop ran between the batches";
    ASSERT_EQ(rootNode()->children.size(), 30000u);
    for (std::size_t i = 1; i < rootNode()->children.size(); ++i)
        ASSERT_LT(rootNode()->children[i - 1]->text.toLower(), rootNode()->children[i]->text.toLower());
    EXPECT_TRUE(w->isExpanded(rootNode()));
}

// A big folder's first rows are in the tree while the rest is still being
// listed (the listing held after its first batch), and once it ends every
// row is there in name order, letter case ignored.
TEST_F(LongWork, TheFirstRowsShowBeforeTheListingEndsAndTheEndIsInNameOrder) {
    folder("big");
    std::vector<QString> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = std::string(1, "aBcD"[i % 4]) + std::to_string(i);
        std::ofstream(path("big/" + name)) << i;
        expected.push_back(QString::fromStdString(name));
    }
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    listing.holdAt(HeldListing::Point::AfterFirstBatch);
    w->SetExpanded(big, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !big->children.empty(); }, 30000));
    EXPECT_TRUE(w->listingsRunning()) << "the listing is held after its first batch";
    const std::size_t first = big->children.size();
    ASSERT_LT(first, expected.size());
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(big->children[i]->text, expected[i]) << "row " << i;
    listing.release();
    settle();
    EXPECT_FALSE(w->listingsRunning());
    ASSERT_EQ(big->children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(big->children[i]->text, expected[i]) << "row " << i;
    EXPECT_EQ(w->tree()->model()->rowCount(w->tree()->model()->indexOf(big.get())), int(expected.size()));
}

// While the folder is read and no row is shown yet, the dialog says how many
// items were read rather than "0 items shown".
TEST_F(LongWork, TheDialogSaysHowManyItemsWereReadWhileTheFolderIsRead) {
    manyFiles("big", 2500);
    openOn();
    expand(rootNode());
    listing.holdAt(HeldListing::Point::AfterReading);
    w->SetExpanded(child(rootNode(), "big"), true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog(); },
        30000));
    const QString read = QString::fromStdString(platform::itemCount(2500)) + " read";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->tree()->listings().listingProgress()->dialog()->labelText().endsWith(read); }, 30000))
        << w->tree()->listings().listingProgress()->dialog()->labelText().toStdString();
    listing.release();
    settle();
    EXPECT_EQ(child(rootNode(), "big")->children.size(), 2500u);
}

// The dialog names the folder as its row shows it, never as markup: "<i>"
// in its name was taken for a tag, and the rest shown in italics.
TEST_F(LongWork, TheDialogNamesAFolderThatLooksLikeMarkupAsItIs) {
    manyFiles("<i>big", 2500);
    openOn();
    expand(rootNode());
    listing.holdAt(HeldListing::Point::AfterReading);
    w->SetExpanded(child(rootNode(), "<i>big"), true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog(); },
        30000));
    QProgressDialog* dialog = w->tree()->listings().listingProgress()->dialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->labelText().startsWith(QString::fromUtf8("Listing \u201c<i>big")); }, 30000))
        << dialog->labelText().toStdString();
    bool markup = true;
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == dialog->labelText())
            markup = l->textFormat() != Qt::PlainText && Qt::mightBeRichText(l->text());
    EXPECT_FALSE(markup);
    listing.release();
    settle();
}

// A collapsed folder's rows are freed: nothing of the window keeps them.
TEST_F(LongWork, ACollapsedFolderKeepsNoCopyOfItsRows) {
    manyFiles("big", 6000);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    expand(big);
    ASSERT_EQ(big->children.size(), 6000u);
    std::vector<std::weak_ptr<browser::TreeNode>> rows(big->children.begin(), big->children.end());
    w->SetExpanded(big, false);
    settle();
    browser::releasedRows::waitForReleases();
    const auto kept = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r.expired(); });
    EXPECT_EQ(kept, 0);
    // Collapsed while its rows are still coming: those made are freed too.
    listing.holdAt(HeldListing::Point::AfterFirstBatch);
    w->SetExpanded(big, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !big->children.empty(); }, 30000));
    rows.assign(big->children.begin(), big->children.end());
    w->SetExpanded(big, false);
    listing.release();
    settle();
    browser::releasedRows::waitForReleases();
    EXPECT_TRUE(big->children.empty());
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r.expired(); }), 0);
}

// The window closed while a slow folder is still being read (its listing
// held at its start) goes at once: the listing is let on only once the
// window is gone, so a window that waited for it would never go. What the
// listing brings afterwards is dropped.
TEST_F(LongWork, ClosingTheWindowNeverWaitsForAListing) {
    folder("slow");
    openOn();
    expand(rootNode());
    listing.hold();
    w->SetExpanded(child(rootNode(), "slow"), true);
    ASSERT_TRUE(w->listingsRunning());
    delete w;
    w = nullptr;
    EXPECT_EQ(MainWindow::existing(), nullptr);
    listing.release();
    while (platform::JobReaper::instance().pending() != 0) std::this_thread::yield();
    QApplication::processEvents();
}

TEST_F(LongWork, AListingIsDroppedWhenItsNodeCollapsesOrLeavesTheTree) {
    manyFiles("big", 20000);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    // Collapsed while its rows are still coming: nothing more is added.
    QSignalSpy inserted(w->tree()->model(), &QAbstractItemModel::rowsInserted);
    w->SetExpanded(big, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.count() > 0; }, 30000));
    w->SetExpanded(big, false);
    settle();
    EXPECT_TRUE(big->children.empty());
    EXPECT_FALSE(w->isExpanded(big));

    // The volume watch replaces the roots while a listing is under way.
    app.FlagUpdateVolume = true;
    w->SetExpanded(big, true);
    volumes = sampleVolumes({"/media/nobody/USB STICK"});
    w->MyTimer_Action();
    settle();
    ASSERT_EQ(w->tree()->model()->rootCount(), volumes->count());
    for (const TreeNodePtr& r : w->tree()->model()->roots()) EXPECT_TRUE(r->children.empty());
    EXPECT_TRUE(big->children.empty()) << "a node gone from the tree takes no rows";
}

// A stopped listing keeps the rows it has shown under the open folder,
// whether the stop came before any row or between two batches of them.
TEST_F(LongWork, AStoppedListingKeepsTheRowsItShowedUnderTheOpenFolderAndSaysHowMany) {
    manyFiles("big", 40000);
    // First in name order, so among the rows shown before a stop.
    file("big/a-tool", 1, 0755);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    for (const bool beforeRows : {true, false})
        for (const StopBy how : {StopBy::Escape, StopBy::CancelButton, StopBy::CloseBox}) {
            SCOPED_TRACE(std::string(nameOf(how)) + (beforeRows ? ", before any row" : ", after the first rows"));
            desktop.alerts.events.clear();
            listing.hold();
            w->SetExpanded(big, true);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog();
                },
                30000));
            if (beforeRows) {
                stopListing(how);
                // The folder's listing comes back after the stop: it is not shown.
                listing.release();
            } else {
                // The stop comes in the turn after the first rows reached the
                // screen, before the next batch.
                bool stopping = false;
                auto connection = QObject::connect(w->tree()->model(), &QAbstractItemModel::rowsInserted, [&] {
                    if (!std::exchange(stopping, true)) QTimer::singleShot(0, [&] { stopListing(how); });
                });
                listing.release();
                ASSERT_TRUE(QTest::qWaitFor([&] { return stopping && !w->listingsRunning(); }, 30000));
                QObject::disconnect(connection);
            }
            settle();
            EXPECT_TRUE(w->isExpanded(big));
            const std::size_t shown = big->children.size();
            EXPECT_EQ(w->tree()->model()->rowCount(w->tree()->model()->indexOf(big.get())), int(shown));
            if (beforeRows) {
                EXPECT_EQ(shown, 0u);
            } else {
                ASSERT_GT(shown, 0u);
                ASSERT_LT(shown, 40001u) << "stopped before its end";
                for (std::size_t i = 1; i < shown; ++i)
                    ASSERT_LT(big->children[i - 1]->text.toLower(), big->children[i]->text.toLower());
                EXPECT_EQ(big->children[0]->text, "a-tool");
                EXPECT_EQ(big->children[0]->picture, NodePicture::Prog) << "a row shown takes its kind after the stop";
            }
            EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{stoppedText(int(shown))}));
            // The tree stays usable: the folder closes and lists whole again.
            w->SetExpanded(big, false);
            expand(big);
            EXPECT_EQ(big->children.size(), 40001u);
            w->SetExpanded(big, false);
        }
}

TEST_F(LongWork, EscapeStopsAListingBeforeItsDialogShowsAndOtherKeysStillWork) {
    manyFiles("big", 2000);
    file("x", 1);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    WorkProgress::setShowDelay(60000);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->MyTreeList->setFocus();
    // The tree stays the user's while a folder lists: a row can be chosen.
    listing.hold();
    w->SetExpanded(big, true);
    click(child(rootNode(), "x"));
    EXPECT_EQ(w->MyFolderItem->name(), "x");
    ASSERT_TRUE(w->listingsRunning());
    QTest::keyClick(w->MyTreeList, Qt::Key_Escape);
    EXPECT_FALSE(w->listingsRunning());
    listing.release();
    settle();
    EXPECT_TRUE(big->children.empty());
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{stoppedText(0)}));
    // With nothing running, Escape is the tree's own again and stops nothing.
    desktop.alerts.events.clear();
    QTest::keyClick(w->MyTreeList, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(desktop.alerts.events.empty());
}

TEST_F(LongWork, EscapeStopsACopyFromItsFirstMomentAndAPressBringsItsDialogAtOnce) {
    manyFiles("src", 20000);
    file("x", 1);
    openOn();
    expand(rootNode());
    WorkProgress::setShowDelay(60000);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->MyTreeList->setFocus();
    desktop.alerts.events.clear();
    w->DuplicateItem(platform::FolderItem(path("src")), false);
    ASSERT_TRUE(w->runningWork() && w->runningWork()->running());
    QTest::keyClick(w->MyTreeList, Qt::Key_Escape);
    EXPECT_TRUE(w->runningWork()->control().stopRequested());
    settle();
    // The copied folder, when it was made, counts as one of the items.
    const std::uint64_t copied =
        namesIn(path("src_346-512")).size() + (std::filesystem::exists(path("src_346-512")) ? 1 : 0);
    EXPECT_LT(copied, 20001u);
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{QString("Duplicating was stopped: %1 copied, the copy is not complete.")
                                        .arg(QString::fromStdString(platform::itemCount(copied)))}));
    std::filesystem::remove_all(path("src_346-512"));

    // A press the work refuses is not lost without a word: the dialog that
    // says what runs, with its Cancel, comes at once.
    desktop.alerts.events.clear();
    w->DuplicateItem(platform::FolderItem(path("src")), false);
    click(child(rootNode(), "x"));
    BackgroundWork* work = w->runningWork();
    ASSERT_TRUE(work && work->running());
    ASSERT_TRUE(work->dialog());
    EXPECT_TRUE(work->dialog()->isVisible());
    QTest::mouseClick(work->dialog()->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_TRUE(work->control().stopRequested());
    settle();
    EXPECT_EQ(desktop.alerts.events.size(), 1u);
}

TEST_F(LongWork, FoldersClosedAndOpenedByKeyWhileTheyListLeaveASoundTree) {
    manyFiles("big", 20000);
    folder("big2");
    for (int i = 0; i < 3000; ++i) std::ofstream(path("big2/g" + std::to_string(i)));
    file("x", 1);
    openOn();
    expand(rootNode());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->MyTreeList->setFocus();
    listing.slowDown(std::chrono::milliseconds(3));
    // How often a folder closed while some listing was still under way.
    int closedWhileListing = 0;
    QObject::connect(w->MyTreeList, &QTreeView::collapsed, [&] { closedWhileListing += w->workPending(); });
    std::mt19937 random(2112);
    const std::vector<std::string> folders{"big", "big2"};
    // The root's own rows come back a moment after it is opened again.
    const auto row = [&](const std::string& name) -> TreeNodePtr {
        for (const TreeNodePtr& c : rootNode()->children)
            if (c->ItemData.name() == name) return c;
        return nullptr;
    };
    for (int round = 0; round < 300; ++round) {
        const TreeNodePtr node = row(folders[random() % 2]);
        if (node) w->MyTreeList->setCurrentIndex(w->tree()->model()->indexOf(node.get()));
        switch (random() % 8) {
        case 0:
            if (const TreeNodePtr x = row("x")) click(x);
            break;
        case 1: QTest::keyClick(w->MyTreeList, Qt::Key_Down); break;
        case 2: w->SetExpanded(rootNode(), false), w->SetExpanded(rootNode(), true); break;
        default: QTest::keyClick(w->MyTreeList, random() % 2 ? Qt::Key_Right : Qt::Key_Left); break;
        }
        QTest::qWait(int(random() % 12));
        if (w->tree()->model()->rootCount() == 1 && !w->isExpanded(rootNode())) w->SetExpanded(rootNode(), true);
    }
    listing.slowDown(std::chrono::milliseconds(0));
    settle();
    EXPECT_GT(closedWhileListing, 20);
    if (!w->isExpanded(rootNode())) expand(rootNode());
    // Each open folder shows its folder whole and once; each closed one nothing.
    for (const std::string& name : folders) {
        const TreeNodePtr node = child(rootNode(), name);
        ASSERT_TRUE(node);
        if (w->isExpanded(node)) {
            EXPECT_EQ(node->children.size(), name == "big" ? 20000u : 3000u) << name;
            EXPECT_EQ(w->tree()->model()->rowCount(w->tree()->model()->indexOf(node.get())),
                      int(node->children.size()));
        } else {
            EXPECT_TRUE(node->children.empty()) << name;
        }
    }
}

TEST_F(LongWork, AStoppedDeleteKeepsTheRestAndTheTreeShowsIt) {
    constexpr int kFiles = 20000;
    for (const StopBy how : {StopBy::Escape, StopBy::CancelButton, StopBy::CloseBox}) {
        SCOPED_TRACE(nameOf(how));
        manyFiles("big", kFiles);
        file("other", 1);
        openOn();
        expand(rootNode());
        expand(child(rootNode(), "big"));
        desktop.alerts.events.clear();
        whenModal("MessageDialog", [](QWidget* box) {
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(box)->buttons())
                if (b->text() == "Delete") b->click();
        });
        w->DeleteItem(platform::FolderItem(path("big")));
        stopAfter(100, how);

        const std::set<std::string> left = namesIn(path("big"));
        ASSERT_FALSE(left.empty());
        ASSERT_LT(left.size(), std::size_t(kFiles));
        EXPECT_EQ(namesIn(root), (std::set<std::string>{"big", "other"}));
        for (const std::string& n : left) EXPECT_EQ("f" + readAll(path("big/" + n)), n) << "kept whole";
        // The tree shows the folder and what is left in it.
        const TreeNodePtr big = child(rootNode(), "big");
        ASSERT_TRUE(big);
        const std::vector<std::string> rows = childNames(big);
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), left);
        EXPECT_EQ(
            desktop.alerts.events,
            (std::vector<QString>{QString("Deleting was stopped: %1 items deleted, the rest is kept.")
                                      .arg(QString::fromStdString(platform::groupedCount(kFiles - left.size())))}));
        std::filesystem::remove_all(path("big"));
        ::unlink(path("other").c_str());
    }
}

TEST_F(LongWork, AStoppedDuplicateLeavesTheSourceWholeAndKeepsWhatItCopied) {
    constexpr int kFiles = 20000;
    for (const StopBy how : {StopBy::Escape, StopBy::CancelButton}) {
        SCOPED_TRACE(nameOf(how));
        manyFiles("src", kFiles);
        openOn();
        expand(rootNode());
        desktop.alerts.events.clear();
        w->DuplicateItem(platform::FolderItem(path("src")), false);
        stopAfter(100, how);

        const std::set<std::string> source = namesIn(path("src"));
        ASSERT_EQ(source.size(), std::size_t(kFiles));
        for (int i = 0; i < kFiles; i += 997) EXPECT_EQ(readAll(path("src/f" + std::to_string(i))), std::to_string(i));
        const std::set<std::string> copied = namesIn(path("src_346-512"));
        ASSERT_LT(copied.size(), std::size_t(kFiles));
        for (const std::string& n : copied) EXPECT_EQ("f" + readAll(path("src_346-512/" + n)), n) << "copied whole";
        // The copied folder counts as one of the items.
        EXPECT_EQ(desktop.alerts.events,
                  (std::vector<QString>{QString("Duplicating was stopped: %1 items copied, the copy is not complete.")
                                            .arg(QString::fromStdString(platform::groupedCount(copied.size() + 1)))}));
        std::filesystem::remove_all(path("src"));
        std::filesystem::remove_all(path("src_346-512"));
    }
}

TEST_F(LongWork, AListingThatEndedBeforeAMessageBringsNoDialogOverTheMessage) {
    // A stopped copy refreshes the current row, then says what it made in a
    // message box, whose own event loop runs while the person reads it. The
    // listing's dialog, armed by the new listing, must not come up over the
    // box once the listing is done: window-modal, it would take the input
    // the box waits for.
    folder("in");
    manyFiles("in/src", 20000);
    openOn();
    expand(rootNode());
    expand(child(rootNode(), "in"));
    // The folder copied is the current row, closed: the copy's end opens and
    // closes it again, a listing begun and dropped at once.
    const TreeNodePtr src = child(child(rootNode(), "in"), "src");
    click(src);
    // Listed once and closed again by the person before the copy.
    expand(src);
    w->SetExpanded(src, false);
    settle();
    // A big folder: its listing outlasts the dialog's delay.
    listing.slowDown(std::chrono::milliseconds(300));
    WorkProgress::setShowDelay(100);
    std::vector<std::string> dialogsOverTheBox;
    desktop.alerts.whileShown = [&](const QString&) {
        QEventLoop loop;
        QTimer::singleShot(800, &loop, &QEventLoop::quit);
        loop.exec();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(top); d && d->isVisible())
                dialogsOverTheBox.push_back((d->windowTitle() + ": " + d->labelText()).toStdString());
    };
    w->DuplicateItem(platform::FolderItem(path("in/src")), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->runningWork() && w->runningWork()->control().done() >= 100; }, 30000));
    w->runningWork()->requestStop();
    {
        // The copy's end comes through the program's own event loop, as it
        // does for a person, not through a test's wait.
        QEventLoop main;
        QObject::connect(w, &MainWindow::workSettled, &main, &QEventLoop::quit);
        QTimer::singleShot(30000, &main, &QEventLoop::quit);
        main.exec();
    }
    settle();
    desktop.alerts.whileShown = nullptr;
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("Duplicating was stopped"))
        << desktop.alerts.messages[0].toStdString();
    EXPECT_EQ(dialogsOverTheBox, std::vector<std::string>{});
    EXPECT_FALSE(w->tree()->listings().listingProgress());
}

// The progress dialogs open on screen now.
std::vector<std::string> progressDialogsShown() {
    std::vector<std::string> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(top); d && d->isVisible())
            shown.push_back((d->windowTitle() + ": " + d->labelText()).toStdString());
    return shown;
}

// A key typed as a person types it: to whatever has the keyboard.
void typeKey(Qt::Key key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(to) << "nothing has the keyboard";
    QTest::keyClick(to, key);
}

// Runs `act` once on the first window named `objectName` that shows, modal
// on top or not.
void whenShown(const QString& objectName, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, act] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == objectName && top->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(top);
                return;
            }
    });
    timer->start();
}

// Lets the program's own event loop turn for `ms`, as it does while a
// person reads a dialog.
void readFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(LongWork, AListingStartedBehindAnOpenSheetShowsItsProgressOnlyOnceTheSheetCloses) {
    manyFiles("big", 2000);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->MyTreeList->setFocus();
    // The folder lists for long, and the person opens the preferences
    // before its progress shows.
    WorkProgress::setShowDelay(150);
    listing.hold();
    w->SetExpanded(big, true);
    std::vector<std::string> overTheSheet;
    bool sheetHadTheKeyboard = false;
    whenShown("PrefsWindow", [&](QWidget* sheet) {
        readFor(600);
        overTheSheet = progressDialogsShown();
        sheetHadTheKeyboard = QApplication::activeWindow() == sheet;
        // Escape is the sheet's Cancel, not a stop of the listing behind it.
        typeKey(Qt::Key_Escape);
        if (sheet->isVisible()) {
            ADD_FAILURE() << "Escape did not reach the sheet";
            QMetaObject::invokeMethod(sheet, "reject", Qt::QueuedConnection);
        }
    });
    w->DisplayPrefs();
    EXPECT_EQ(overTheSheet, std::vector<std::string>{});
    EXPECT_TRUE(sheetHadTheKeyboard);
    EXPECT_TRUE(w->listingsRunning()) << "the Escape meant for the sheet stopped the listing";
    EXPECT_TRUE(desktop.alerts.events.empty());
    // The sheet closed: the listing, still under way, shows its progress now.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog(); },
        5000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(w->tree()->listings().listingProgress()->dialog()));
    listing.release();
    settle();
    EXPECT_EQ(big->children.size(), 2000u);
    EXPECT_EQ(progressDialogsShown(), std::vector<std::string>{});
    // Its dialog gone, the keyboard is the window's again: the tree moves on a key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 5000));
    const QModelIndex before = w->MyTreeList->currentIndex();
    typeKey(Qt::Key_Down);
    EXPECT_NE(w->MyTreeList->currentIndex(), before);
}

TEST_F(LongWork, AListingBehindAMessageBoxWaitsForItAndTheBoxIsOverTheWindow) {
    // A stopped copy lists the folder that holds it again, then says what it made in
    // a message box whose own event loop runs while the person reads it. The
    // listing's dialog must not come over the box and take its keys.
    folder("in");
    manyFiles("in/src", 20000);
    openOn();
    expand(rootNode());
    expand(child(rootNode(), "in"));
    const TreeNodePtr src = child(child(rootNode(), "in"), "src");
    click(src);
    expand(src);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The real message box, with its own event loop.
    platform::setAlerts(nullptr);
    struct Restore {
        TestDesktop& d;
        ~Restore() { platform::setAlerts(&d.alerts); }
    } restore{desktop};
    std::vector<std::string> overTheBox;
    QString said;
    QWidget* owner = nullptr;
    bool boxHadTheKeyboard = false;
    // The first box is read as a person would; any later one (a stop said)
    // is noted and closed, so a fault fails the test rather than waiting.
    std::vector<QString> alsoSaid;
    const auto read = [&](QMessageBox* box) {
        readFor(600);
        overTheBox = progressDialogsShown();
        said = box->text();
        owner = box->parentWidget();
        boxHadTheKeyboard = QApplication::activeWindow() == box;
        typeKey(Qt::Key_Escape);
        if (box->isVisible()) {
            ADD_FAILURE() << "Escape did not reach the box";
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        }
    };
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || box->objectName() != "MessageBox" || !box->isVisible() || box->property("seen").toBool())
                continue;
            box->setProperty("seen", true);
            if (said.isEmpty()) {
                read(box);
            } else {
                alsoSaid.push_back(box->text());
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            }
            return;
        }
    });
    watch.start();
    w->DuplicateItem(platform::FolderItem(path("in/src")), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->runningWork() && w->runningWork()->control().done() >= 100; }, 30000));
    // The folder's new listing stays under way while the box shows.
    listing.hold();
    w->runningWork()->requestStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 30000));
    EXPECT_TRUE(said.startsWith("Duplicating was stopped")) << said.toStdString();
    EXPECT_EQ(owner, w) << "the message belongs to the main window";
    EXPECT_EQ(overTheBox, std::vector<std::string>{});
    EXPECT_TRUE(boxHadTheKeyboard);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !QApplication::activeModalWidget() || w->tree()->listings().listingProgress(); }));
    EXPECT_TRUE(w->listingsRunning()) << "the Escape meant for the box stopped the listing";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->tree()->listings().listingProgress() && w->tree()->listings().listingProgress()->dialog(); },
        5000));
    listing.release();
    settle();
    // The folder that holds the copy lists again: the copy, stopped halfway, shows.
    EXPECT_EQ(childNames(child(rootNode(), "in")), (std::vector<std::string>{"src", "src_346-512"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 5000));
    EXPECT_EQ(alsoSaid, std::vector<QString>{});
    std::filesystem::remove_all(path("in/src_346-512"));
}

// The end of a work is said in a message whose own event loop lets the
// person give the next command: that command is no second work running
// beside the first, it runs, and the window settles once both are over.
TEST_F(LongWork, ACommandGivenWhileTheLastWorksEndIsSaidRuns) {
    file("a", 1);
    file("b", 1);
    file("other", 1);
    openOn();
    expand(rootNode());
    // "a" is no longer the item its row showed: its copy is refused, and said.
    ASSERT_EQ(::rename(path("other").c_str(), path("a").c_str()), 0);
    int settled = 0;
    QObject::connect(w, &MainWindow::workSettled, [&] { ++settled; });
    bool secondRan = false;
    desktop.alerts.whileShown = [&](const QString&) {
        if (std::exchange(secondRan, true)) return;
        // The folder, listed again at the copy's end, shows "b" once more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->listingsRunning(); }, 30000));
        w->DuplicateItem(platform::FolderItem(path("b")), false);
        EXPECT_TRUE(w->runningWork()->running()) << "the second copy was refused";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->runningWork()->running(); }, 30000));
    };
    w->DuplicateItem(platform::FolderItem(path("a")), false);
    settle();
    desktop.alerts.whileShown = nullptr;
    EXPECT_TRUE(secondRan);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("This item could not be copied:"))
        << desktop.alerts.messages[0].toStdString();
    EXPECT_EQ(std::count(desktop.alerts.events.begin(), desktop.alerts.events.end(), QString("beep")), 1)
        << "one beep, for the copy that failed: the second command was not refused";
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"a", "b", "b_346-512"}));
    EXPECT_FALSE(w->runningWork()->dialog());
    EXPECT_GE(settled, 1);
    EXPECT_FALSE(w->workPending());
}

TEST_F(LongWork, AStoppedDumpWritesNothingAndKeepsAnEarlierFile) {
    // A sparse file: big to dump, nothing to store.
    {
        const platform::UniqueFd fd(::open(path("big.bin").c_str(), O_CREAT | O_WRONLY, 0644));
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(::ftruncate(fd.get(), off_t(256) << 20), 0);
    }
    std::ofstream(path("out.txt")) << "earlier";
    openOn();
    expand(rootNode());
    for (const StopBy how : {StopBy::Escape, StopBy::CancelButton}) {
        SCOPED_TRACE(nameOf(how));
        desktop.alerts.events.clear();
        desktop.dialogs.saves.push_back(path("out.txt"));
        w->SaveHexa(platform::FolderItem(path("big.bin")));
        stopAfter(1 << 20, how);
        EXPECT_EQ(readAll(path("out.txt")), "earlier");
        EXPECT_EQ(namesIn(root), (std::set<std::string>{"big.bin", "out.txt"})) << "no temporary left";
        EXPECT_EQ(desktop.alerts.events,
                  (std::vector<QString>{"The hexadecimal dump was not saved: it was stopped before its end.\nAny "
                                        "earlier file of that name is unchanged."}));
    }
}

TEST_F(LongWork, TheWindowTakesNoInputAndTheVolumeWatchWaitsWhileWorkRuns) {
    manyFiles("src", 20000);
    file("x", 1);
    file("y", 1);
    openOn();
    expand(rootNode());
    app.FlagUpdateVolume = true;
    // "x" is the current item: a Ctrl+D taken now would copy it.
    click(child(rootNode(), "x"));
    ASSERT_EQ(w->MyFolderItem->name(), "x");
    WorkProgress::setShowDelay(60000);  // the window itself refuses, before any dialog shows
    w->DuplicateItem(platform::FolderItem(path("src")), false);
    ASSERT_TRUE(w->runningWork() && w->runningWork()->running());
    // A press on another row and a shortcut while the copy runs are not
    // taken: not even as far as a command refused with a beep.
    desktop.alerts.events.clear();
    click(child(rootNode(), "y"));
    EXPECT_EQ(w->MyFolderItem->name(), "x");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->MyTreeList->setFocus();
    QTest::keyClick(w->MyTreeList, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(desktop.alerts.events.empty());
    // A volume mounted meanwhile does not replace the tree under the work.
    volumes = sampleVolumes({"/media/nobody/USB STICK"});
    w->MyTimer_Action();
    ASSERT_EQ(w->tree()->model()->rootCount(), 1);
    EXPECT_EQ(rootNode()->ItemData.path(), root);
    // A second command is refused, with a beep, while the first runs.
    w->DuplicateItem(platform::FolderItem(path("y")), false);
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep"}));
    settle();
    EXPECT_EQ(namesIn(path("src_346-512")).size(), 20000u);
    EXPECT_FALSE(namesIn(root).count("x_346-512")) << "the shortcut was taken";
    EXPECT_FALSE(namesIn(root).count("y_346-512"));
    // Once it is done, the watch sees the new volume.
    w->MyTimer_Action();
    EXPECT_EQ(w->tree()->model()->rootCount(), volumes->count());
}

}  // namespace
