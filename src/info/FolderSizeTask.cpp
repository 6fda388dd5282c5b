#include "info/FolderSizeTask.h"

#include <fcntl.h>

namespace info {

FolderSizeTask::FolderSizeTask(QObject* parent) : QObject(parent) {}

FolderSizeTask::~FolderSizeTask() { cancel(); }

void FolderSizeTask::cancel() {
    if (cancel_) cancel_->requestStop();
    // The walk looks at the flag between folders and between batches of
    // entries, so it ends at once.
    if (thread_.joinable()) thread_.join();
    cancel_.reset();
}

void FolderSizeTask::start(const platform::HeldItem& held, quint64 ticket) {
    cancel();
    cancel_ = std::make_shared<platform::WorkControl>();
    auto flag = cancel_;
    // A descriptor of its own: the panel may let go of its hold while the
    // walk still runs.
    platform::UniqueFd fd(held.descriptor() >= 0 ? ::fcntl(held.descriptor(), F_DUPFD_CLOEXEC, 0) : -1);
    thread_ = std::thread([this, fd = std::move(fd), ticket, flag, walk = walk_] {
        auto r = walk ? walk(fd.get(), *flag)
                      : platform::FolderSizeWalker::walkHeld(fd.get(), platform::FolderSizeWalker::Options{}, flag.get());
        if (flag->stopRequested()) return;
        // Delivered on the receiver's thread (queued): this object lives
        // until the thread is joined, so the emission is safe.
        emit finished(ticket, static_cast<int>(r.outcome), r.fileBytes);
    });
}

}  // namespace info
