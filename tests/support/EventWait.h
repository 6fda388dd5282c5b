#pragma once
// Waiting as a user's session waits: the application's events run meanwhile,
// so that what the window manager or the program does in answer happens.
#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace testsupport {

// Lets the events run until `done` or `ms` have passed; whether `done` came.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the events run for `ms`, whatever comes.
inline void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() > ms; });
}

}  // namespace testsupport
