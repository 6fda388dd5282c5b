#pragma once
// Waits for a child process to end without holding the thread it lives on:
// its end is noticed by the event loop (a process descriptor, or a short
// poll where the kernel has none), the child is reaped, and `ended` tells
// whether it exited with status 0. The watch outlives whoever asked for it and deletes
// itself once the child is reaped, so no child is ever left a zombie.
#include <QObject>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace platform {

class ChildWatch : public QObject {
    Q_OBJECT
public:
    // Starts watching `pid`, a child of this process, from the calling
    // thread's event loop.
    static ChildWatch* watch(pid_t pid);

signals:
    // The child ended and was reaped; `succeeded` when it exited with
    // status 0 (a signal, another status or an unknown end is a failure).
    void ended(bool succeeded);

private:
    explicit ChildWatch(pid_t pid);
    ~ChildWatch() override;
    void reapIfEnded();

    pid_t pid_;
    int pidFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* poll_ = nullptr;
    bool done_ = false;
};

}  // namespace platform
