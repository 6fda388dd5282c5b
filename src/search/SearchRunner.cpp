#include "search/SearchRunner.h"

#include "platform/qt/BackgroundJob.h"
#include "platform/system/DebugLog.h"
#include "search/WaitWindow.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace search {

namespace {
std::function<void()>& startHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SearchRunner::setWorkerStartHook(std::function<void()> hook) { startHook() = std::move(hook); }

void SearchRunner::run(std::function<void()> work, WaitWindow* wait, platform::WorkControl* stop,
                       const platform::SearchProgress* progress) {
    QEventLoop loop;
    QPointer<WaitWindow> window(wait);
    QMetaObject::Connection stopping;
    if (window && stop)
        stopping = QObject::connect(window, &WaitWindow::stopRequested, &loop, [stop] { stop->requestStop(); });
    QTimer ticks;
    if (window && progress) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, [window, progress] {
            if (window) window->showProgress(progress->examined.load(), progress->found.load());
        });
        ticks.start(100);
    }
    std::exception_ptr failure;
    bool returned = false;
    platform::BackgroundJob job;
    job.start(
        [&failure, &work, hook = startHook()](platform::WorkControl&, const platform::Job::Deliver&) {
            try {
                if (hook) hook();
                work();
            } catch (const std::exception& e) {
                platform::debugLog("SearchRunner::run", e.what());
                failure = std::current_exception();
            } catch (...) {
                platform::debugLog("SearchRunner::run", "an exception of no standard type");
                failure = std::current_exception();
            }
        },
        [&] {
            returned = true;
            loop.quit();
        });
    // Painting, timers and the wait window's own keys run here; input meant
    // for other windows is held back by the modal wait window. The caller's
    // next step needs the work's result, and the work uses the caller's
    // objects: the run is over only once the work has returned, even when
    // the loop is ended early (the program quitting).
    if (!returned) loop.exec();
    job.wait();
    ticks.stop();
    QObject::disconnect(stopping);
    if (window && progress) window->showProgress(progress->examined.load(), progress->found.load());
    if (failure) std::rethrow_exception(failure);
}

}  // namespace search
