#include "platform/qt/ChildWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

ChildWatch* ChildWatch::watch(pid_t pid) { return new ChildWatch(pid); }

ChildWatch::ChildWatch(pid_t pid) : pid_(pid) {
    // Readable once the child has ended.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ >= 0) {
        notifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ChildWatch::reapIfEnded);
    } else {
        poll_ = new QTimer(this);
        poll_->setInterval(100);
        connect(poll_, &QTimer::timeout, this, &ChildWatch::reapIfEnded);
        poll_->start();
    }
    // A child that ended before the watch began is reaped at the first turn.
    QTimer::singleShot(0, this, &ChildWatch::reapIfEnded);
}

ChildWatch::~ChildWatch() {
    if (pidFd_ >= 0) ::close(pidFd_);
}

void ChildWatch::reapIfEnded() {
    if (done_) return;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return;  // still running
    done_ = true;
    if (notifier_) notifier_->setEnabled(false);
    if (poll_) poll_->stop();
    // Reaped by someone else (r < 0): nothing is known of how it ended.
    emit ended(r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    deleteLater();
}

}  // namespace platform
