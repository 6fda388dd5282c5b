#include "search/SearchRunner.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

void SearchRunner::run(std::function<void()> work) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Only painting and timers run here: user input goes to the modal
    // window, which ignores it.
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
