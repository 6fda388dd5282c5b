#pragma once
// A Job whose results come to this object's thread through its event loop:
// what the work hands over, and the `returned` of its end, run there as
// queued calls, never inside the handler that started the work. Destroying
// the object lets go of a run still under way without waiting for it.
#include "platform/system/Job.h"

#include <QObject>

#include <functional>

namespace platform {

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;

    // See Job: the work runs on a thread of its own; `returned` runs here.
    void start(Job::Work work, std::function<void()> returned = {}) {
        job_.start(std::move(work), std::move(returned));
    }
    bool running() const { return job_.running(); }
    WorkControl& control() { return job_.control(); }
    const WorkControl& control() const { return job_.control(); }
    void requestStop() { job_.requestStop(); }
    void release() { job_.release(); }
    void wait() { job_.wait(); }

private:
    Job job_;
};

}  // namespace platform
