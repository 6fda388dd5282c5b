#pragma once
// Sums a folder's size on a thread of its own, so the window keeps
// painting; a newer request or the task's end cancels the running walk.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/system/FolderSizeWalker.h"
#include "platform/system/HeldItem.h"

namespace info {

class FolderSizeTask : public QObject {
    Q_OBJECT
public:
    explicit FolderSizeTask(QObject* parent = nullptr);
    ~FolderSizeTask() override;

    // Starts summing the folder held by `held`, whatever its name is by
    // now; `ticket` comes back with the answer so the receiver can drop an
    // answer it no longer wants.
    void start(const platform::HeldItem& held, quint64 ticket);
    // Stops the running walk (its answer is never delivered).
    void cancel();
    bool running() const { return thread_.joinable(); }

    // What sums the folder held by a descriptor; FolderSizeWalker::walkHeld
    // unless a test puts a walk it holds back in its place.
    using Walk = std::function<platform::FolderSizeWalker::Result(int heldFd, const platform::WorkControl& stop)>;
    void setWalk(Walk walk) { walk_ = std::move(walk); }

signals:
    // outcome: the FolderSizeWalker::Outcome as an int.
    void finished(quint64 ticket, int outcome, qint64 fileBytes);

private:
    Walk walk_;
    std::thread thread_;
    std::shared_ptr<platform::WorkControl> cancel_;
};

}  // namespace info
