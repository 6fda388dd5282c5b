#include "info/FolderSizeTask.h"

#include <fcntl.h>

#include <memory>

namespace info {

FolderSizeTask::FolderSizeTask(QObject* parent) : QObject(parent), job_(new platform::BackgroundJob(this)) {}

void FolderSizeTask::cancel() {
    // The walk looks at the stop between folders and between batches of
    // entries; one held up in a slow folder is joined off this thread.
    job_->release();
}

void FolderSizeTask::start(const platform::HeldItem& held, quint64 ticket) {
    // A descriptor of its own: the panel may let go of its hold while the
    // walk still runs, and a walk let go of keeps it until it returns.
    auto fd = std::make_shared<platform::UniqueFd>(
        held.descriptor() >= 0 ? ::fcntl(held.descriptor(), F_DUPFD_CLOEXEC, 0) : -1);
    auto answer = std::make_shared<platform::FolderSizeWalker::Result>();
    job_->start(
        [fd, walk = walk_, answer](platform::WorkControl& control, const platform::Job::Deliver&) {
            *answer =
                walk ? walk(fd->get(), control)
                     : platform::FolderSizeWalker::walkHeld(fd->get(), platform::FolderSizeWalker::Options{}, &control);
        },
        // Runs only while the job still holds this run: a walk cancelled
        // (let go of) answers nothing.
        [this, ticket, answer] { emit finished(ticket, static_cast<int>(answer->outcome), answer->fileBytes); });
}

}  // namespace info
