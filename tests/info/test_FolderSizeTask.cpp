// The folder size is summed off the window's thread, and the window never
// waits for it: a newer item, or the panel going, lets go of a walk that is
// stuck in a slow step (a folder on a network mount that takes its time to
// answer) without waiting for that step to end.
#include "info/FolderSizeTask.h"
#include "platform/programs/JobReaper.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <memory>
#include <thread>

namespace {

using platform::FolderSizeWalker;

class FolderSizeTaskTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder scratch{"foldersizetask"};
};

// The walk is let on only after the window's thread has come back from
// cancel() (or from destroying the task): one that waited for it would
// never come back.
TEST_F(FolderSizeTaskTest, LettingGoOfAStuckWalkNeverWaitsForIt) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "the task destroyed" : "cancelled");
        auto task = std::make_unique<info::FolderSizeTask>();
        QSignalSpy answers(task.get(), &info::FolderSizeTask::finished);
        auto entered = std::make_shared<std::promise<void>>();
        auto letOn = std::make_shared<std::promise<void>>();
        std::shared_future<void> letOnLater = letOn->get_future().share();
        task->setWalk([entered, letOnLater](int, const auto&) {
            entered->set_value();
            letOnLater.wait();  // a step that does not look at the stop
            FolderSizeWalker::Result r;
            r.outcome = FolderSizeWalker::Outcome::Complete;
            r.fileBytes = 42;
            return r;
        });
        task->start(platform::HeldItem::byPath(platform::FolderItem(scratch.path())), 7);
        entered->get_future().wait();
        if (destroy) {
            task.reset();
        } else {
            task->cancel();
            EXPECT_FALSE(task->running());
        }
        letOn->set_value();
        // Once its thread is joined, whatever the walk had to say has been
        // posted, and it says nothing.
        while (platform::JobReaper::instance().pending() != 0) std::this_thread::yield();
        QCoreApplication::processEvents();
        if (!destroy) {
            EXPECT_EQ(answers.count(), 0);
        }
    }
}

// The answer of a walk left alone comes on the window's thread.
TEST_F(FolderSizeTaskTest, TheAnswerComesOnTheWindowsThread) {
    info::FolderSizeTask task;
    QSignalSpy answers(&task, &info::FolderSizeTask::finished);
    task.start(platform::HeldItem::byPath(platform::FolderItem(scratch.path())), 9);
    ASSERT_TRUE(answers.wait(60000));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers[0][0].toULongLong(), 9u);
    EXPECT_EQ(answers[0][1].toInt(), static_cast<int>(FolderSizeWalker::Outcome::Complete));
    EXPECT_FALSE(task.running());
}

}  // namespace
