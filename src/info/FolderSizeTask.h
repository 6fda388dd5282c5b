#pragma once
// Sums a folder's size on a thread of its own, so the window keeps
// painting; a newer request or the task's end cancels the running walk.
#include <QObject>

#include <atomic>
#include <cstdint>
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

signals:
    // outcome: the FolderSizeWalker::Outcome as an int.
    void finished(quint64 ticket, int outcome, qint64 fileBytes);

private:
    std::thread thread_;
    std::shared_ptr<platform::WorkControl> cancel_;
};

}  // namespace info
