#include "search/SearchRunner.h"

#include "platform/system/DebugLog.h"
#include "search/WaitWindow.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <thread>

namespace search {

namespace {
std::function<void()>& startHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SearchRunner::setWorkerStartHook(std::function<void()> hook) { startHook() = std::move(hook); }

void SearchRunner::run(std::function<void()> work, WaitWindow* wait, std::atomic<bool>* stop,
                       const platform::SearchProgress* progress) {
    QEventLoop loop;
    QPointer<WaitWindow> window(wait);
    QMetaObject::Connection stopping;
    if (window && stop)
        stopping = QObject::connect(window, &WaitWindow::stopRequested, &loop, [stop] { stop->store(true); });
    QTimer ticks;
    if (window && progress) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, [window, progress] {
            if (window) window->showProgress(progress->examined.load(), progress->found.load());
        });
        ticks.start(100);
    }
    std::exception_ptr failure;
    std::function<void()> hook = startHook();
    std::thread worker([&] {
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
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Painting, timers and the wait window's own keys run here; input meant
    // for other windows is held back by the modal wait window.
    loop.exec();
    worker.join();
    ticks.stop();
    QObject::disconnect(stopping);
    if (window && progress) window->showProgress(progress->examined.load(), progress->found.load());
    if (failure) std::rethrow_exception(failure);
}

} // namespace search
