// A job's results come to the thread of the object that started it, through
// its event loop, in the order the work handed them over; destroying the
// object while its work is stuck neither waits for the work nor lets
// anything it hands over afterwards run.
#include "platform/qt/BackgroundJob.h"
#include "platform/system/JobReaper.h"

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

}  // namespace
