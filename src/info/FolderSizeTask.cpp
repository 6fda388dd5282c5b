#include "info/FolderSizeTask.h"

namespace info {

FolderSizeTask::FolderSizeTask(QObject* parent) : QObject(parent) {}

FolderSizeTask::~FolderSizeTask() { cancel(); }

void FolderSizeTask::cancel() {
    if (cancel_) cancel_->store(true);
    // The walk looks at the flag between folders and between batches of
    // entries, so it ends at once.
    if (thread_.joinable()) thread_.join();
    cancel_.reset();
}

void FolderSizeTask::start(const std::string& path, quint64 ticket) {
    cancel();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto flag = cancel_;
    thread_ = std::thread([this, path, ticket, flag] {
        auto r = platform::FolderSizeWalker::walk(path, platform::FolderSizeWalker::Options{}, flag.get());
        if (flag->load()) return;
        // Delivered on the receiver's thread (queued): this object lives
        // until the thread is joined, so the emission is safe.
        emit finished(ticket, static_cast<int>(r.outcome), r.fileBytes);
    });
}

}  // namespace info
