#include "info/FolderSizeTask.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>

#include <utility>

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
    platform::UniqueFd fd(held.descriptor() >= 0 ? ::fcntl(held.descriptor(), F_DUPFD_CLOEXEC, 0) : -1);
    job_->run(
        [fd = std::move(fd), walk = walk_](platform::WorkControl& control) {
            return walk ? walk(fd.get(), control)
                        : platform::FolderSizeWalker::walkHeld(fd.get(), platform::FolderSizeWalker::Options{},
                                                               &control);
        },
        // Given only while the job still holds this run: a walk cancelled
        // (let go of) answers nothing.
        [this, ticket](const platform::FolderSizeWalker::Result& answer) {
            emit finished(ticket, static_cast<int>(answer.outcome), answer.fileBytes);
        });
}

}  // namespace info
