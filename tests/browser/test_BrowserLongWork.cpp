// Long work in the real window: listings, deletions, copies and dumps run
// while the window's event loop goes on, can be stopped from the progress
// dialog by the keyboard and the mouse, and keep what they had done.
#include "BrowserFixture.h"

#include "browser/BackgroundWork.h"
#include "browser/DuplicateStamp.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string n = e->d_name; n != "." && n != "..") out.insert(n);
        ::closedir(d);
    }
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

enum class StopBy { Escape, CancelButton, CloseBox };

class LongWork : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        BackgroundWork::setShowDelay(0);
        DuplicateStamp::setSource([] { return 346; }, [] { return 512u; });
    }
    void TearDown() override {
        DuplicateStamp::setSource(nullptr, nullptr);
        BackgroundWork::setShowDelay(500);
        BrowserFixture::TearDown();
    }
    // `count` small files "f<i>" in the folder `rel`, each holding its number.
    void manyFiles(const std::string& rel, int count) {
        folder(rel);
        for (int i = 0; i < count; ++i) std::ofstream(path(rel + "/f" + std::to_string(i))) << i;
    }
    // Waits until the running work has done `items`, then stops it from its
    // progress dialog as a person would.
    void stopAfter(std::uint64_t items, StopBy how) {
        BackgroundWork* work = w->RunningWork();
        ASSERT_TRUE(work && work->running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return work->control().done() >= items || !work->running(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return work->dialog() && work->dialog()->isVisible(); }, 30000));
        ASSERT_TRUE(work->running()) << "the work ended before it could be stopped";
        QProgressDialog* dialog = work->dialog();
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
        EXPECT_TRUE(work->control().stopRequested());
        settle();
    }
    static const char* nameOf(StopBy how) {
        return how == StopBy::Escape ? "Escape" : how == StopBy::CancelButton ? "Cancel button" : "close box";
    }
};

TEST_F(LongWork, ABigFolderExpandsInBatchesWhileTheEventLoopTurns) {
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < 30000; ++i) {
        const int fd = ::openat(dir, ("n" + std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::close(dir);
    openOn();
    // Ticks of a timer on the window's thread, read at each insertion.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    std::vector<int> ticksAtInsert;
    QObject::connect(w->treeModel(), &QAbstractItemModel::rowsInserted, [&] { ticksAtInsert.push_back(ticks); });
    w->SetExpanded(rootNode(), true);
    EXPECT_TRUE(rootNode()->children.empty()) << "the listing is not made on the window's thread";
    EXPECT_TRUE(w->WorkPending());
    settle();
    timer.stop();
    ASSERT_GT(ticksAtInsert.size(), 1u) << "the rows come in batches";
    EXPECT_GT(ticksAtInsert.back(), ticksAtInsert.front()) << "the event loop ran between the batches";
    ASSERT_EQ(rootNode()->children.size(), 30000u);
    for (std::size_t i = 1; i < rootNode()->children.size(); ++i)
        ASSERT_LT(rootNode()->children[i - 1]->text.toLower(), rootNode()->children[i]->text.toLower());
    EXPECT_TRUE(w->IsExpanded(rootNode()));
}

TEST_F(LongWork, AListingIsDroppedWhenItsNodeCollapsesOrLeavesTheTree) {
    manyFiles("big", 20000);
    openOn();
    expand(rootNode());
    const TreeNodePtr big = child(rootNode(), "big");
    // Collapsed while its rows are still coming: nothing more is added.
    QSignalSpy inserted(w->treeModel(), &QAbstractItemModel::rowsInserted);
    w->SetExpanded(big, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.count() > 0; }, 30000));
    w->SetExpanded(big, false);
    settle();
    EXPECT_TRUE(big->children.empty());
    EXPECT_FALSE(w->IsExpanded(big));

    // The volume watch replaces the roots while a listing is under way.
    app.FlagUpdateVolume = true;
    w->SetExpanded(big, true);
    volumes = sampleVolumes({"/media/nobody/USB STICK"});
    w->MyTimer_Action();
    settle();
    ASSERT_EQ(w->treeModel()->rootCount(), volumes->count());
    for (const TreeNodePtr& r : w->treeModel()->roots()) EXPECT_TRUE(r->children.empty());
    EXPECT_TRUE(big->children.empty()) << "a node gone from the tree takes no rows";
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
        EXPECT_EQ(desktop.alerts.events,
                  (std::vector<QString>{QString("Deleting was stopped: %1 items deleted, the rest is kept.")
                                            .arg(BackgroundWork::count(kFiles - left.size()))}));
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
                                            .arg(BackgroundWork::count(copied.size() + 1))}));
        std::filesystem::remove_all(path("src"));
        std::filesystem::remove_all(path("src_346-512"));
    }
}

TEST_F(LongWork, AStoppedDumpWritesNothingAndKeepsAnEarlierFile) {
    // A sparse file: big to dump, nothing to store.
    {
        const int fd = ::open(path("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(256) << 20), 0);
        ::close(fd);
    }
    std::ofstream(path("out.txt")) << "earlier";
    openOn();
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
    BackgroundWork::setShowDelay(60000);  // the dialog never shows: the window itself refuses
    w->DuplicateItem(platform::FolderItem(path("src")), false);
    ASSERT_TRUE(w->RunningWork() && w->RunningWork()->running());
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
    ASSERT_EQ(w->treeModel()->rootCount(), 1);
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
    EXPECT_EQ(w->treeModel()->rootCount(), volumes->count());
}

} // namespace
