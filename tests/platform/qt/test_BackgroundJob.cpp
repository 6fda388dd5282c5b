// A job's results come to the thread of the object that started it, through
// its event loop, in the order the work handed them over; destroying the
// object while its work is stuck neither waits for the work nor lets
// anything it hands over afterwards run.
#include "platform/programs/JobReaper.h"
#include "platform/qt/BackgroundJob.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

void waitForReaper() {
    while (platform::JobReaper::instance().pending() != 0) std::this_thread::yield();
}

TEST(BackgroundJob, HandsResultsToTheWindowsThreadInOrder) {
    platform::BackgroundJob job;
    std::vector<int> heard;
    std::vector<QThread*> heardOn;
    QThread* workedOn = nullptr;
    bool returned = false;
    bool insideStart = true;
    job.start(
        [&](platform::WorkControl& control, const platform::Job::Deliver& deliver) {
            workedOn = QThread::currentThread();
            for (int i = 0; i < 4; ++i) {
                control.advance();
                deliver([&, i] {
                    heard.push_back(i);
                    heardOn.push_back(QThread::currentThread());
                });
            }
        },
        [&] {
            EXPECT_FALSE(insideStart) << "never inside the handler that started the work";
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            heard.push_back(-1);
            returned = true;
        });
    insideStart = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, 60000));
    EXPECT_NE(workedOn, qApp->thread());
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 2, 3, -1}));
    for (QThread* t : heardOn) EXPECT_EQ(t, qApp->thread());
    EXPECT_EQ(job.control().done(), 4u);
    EXPECT_FALSE(job.running());
}

TEST(BackgroundJob, ACancelReachesTheWork) {
    platform::BackgroundJob job;
    bool returned = false, sawStop = false;
    std::promise<void> started;
    job.start(
        [&](platform::WorkControl& control, const platform::Job::Deliver&) {
            started.set_value();
            while (!control.stopRequested()) std::this_thread::yield();
            sawStop = true;
        },
        [&] { returned = true; });
    started.get_future().wait();
    job.requestStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, 60000));
    EXPECT_TRUE(sawStop);
}

// The work is let on only once the destructor has returned: a destructor
// that waited for it would never return.
TEST(BackgroundJob, DestroyingItWhileItsWorkIsStuckDoesNotWait) {
    auto job = std::make_unique<platform::BackgroundJob>();
    std::promise<void> started, letOn;
    std::shared_future<void> letOnLater = letOn.get_future().share();
    bool delivered = false, returned = false;
    job->start(
        [&started, letOnLater, &delivered](platform::WorkControl&, const platform::Job::Deliver& deliver) {
            started.set_value();
            letOnLater.wait();
            deliver([&delivered] { delivered = true; });
        },
        [&returned] { returned = true; });
    started.get_future().wait();
    job.reset();
    letOn.set_value();
    waitForReaper();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(returned);
}

// A work typed by its result: the result, which only moves, comes once to
// the window's thread through the event loop, never inside the handler that
// started the work; destroyed first, the object hears nothing.
TEST(BackgroundJob, ATypedResultComesToTheWindowsThreadOnce) {
    platform::BackgroundJob job;
    QThread* workedOn = nullptr;
    int calls = 0;
    bool insideStart = true;
    job.run(
        [&workedOn](platform::WorkControl&) {
            workedOn = QThread::currentThread();
            return std::make_unique<int>(42);
        },
        [&](std::unique_ptr<int> n) {
            ++calls;
            EXPECT_FALSE(insideStart) << "never inside the handler that started the work";
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ASSERT_TRUE(n);
            EXPECT_EQ(*n, 42);
        });
    insideStart = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(workedOn, qApp->thread());
    EXPECT_FALSE(job.running());

    auto gone = std::make_unique<platform::BackgroundJob>();
    std::promise<void> started, letOn;
    std::shared_future<void> letOnLater = letOn.get_future().share();
    gone->run(
        [&started, letOnLater](platform::WorkControl&) {
            started.set_value();
            letOnLater.wait();
            return std::make_unique<int>(1);
        },
        [&calls](std::unique_ptr<int>) { ++calls; });
    started.get_future().wait();
    gone.reset();
    letOn.set_value();
    waitForReaper();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "a result reached an object destroyed";
}

}  // namespace
