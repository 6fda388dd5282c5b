#pragma once
// Sums a folder's size as a job, so the window keeps painting; a newer
// request or the task's end lets go of the running walk without waiting for
// it: a walk stuck in a slow folder never holds up the window.
#include <QObject>

#include <cstdint>
#include <functional>

#include "platform/identity/HeldItem.h"
#include "platform/qt/BackgroundJob.h"
#include "platform/system/WorkControl.h"
#include "platform/walking/FolderSizeWalker.h"

namespace info {

class FolderSizeTask : public QObject {
    Q_OBJECT
public:
    explicit FolderSizeTask(QObject* parent = nullptr);

    // Starts summing the folder held by `held`, whatever its name is by
    // now; `ticket` comes back with the answer so the receiver can drop an
    // answer it no longer wants.
    void start(const platform::HeldItem& held, quint64 ticket);
    // Stops the running walk (its answer is never delivered). Never waits.
    void cancel();
    // A walk whose answer is still wanted is under way.
    bool running() const { return job_->running(); }

    // What sums the folder held by a descriptor; FolderSizeWalker::walkHeld
    // unless a test puts a walk it holds back in its place.
    using Walk = std::function<platform::FolderSizeWalker::Result(int heldFd, const platform::WorkControl& stop)>;
    void setWalk(Walk walk) { walk_ = std::move(walk); }

signals:
    // outcome: the FolderSizeWalker::Outcome as an int.
    void finished(quint64 ticket, int outcome, qint64 fileBytes);

private:
    Walk walk_;
    platform::BackgroundJob* job_;
};

}  // namespace info
