#pragma once
// A Job whose results come to this object's thread through its event loop:
// what the work hands over, its result and the `returned` of its end run
// there as queued calls, never inside the handler that started the work.
// Destroying the object lets go of a run still under way without waiting
// for it.
#include "platform/programs/Job.h"

#include <QObject>

namespace platform {

// The Job part is destroyed before the QObject part: a run is let go of
// while the object it posts to is still whole.
class BackgroundJob : public QObject, public Job {
    Q_OBJECT
public:
    explicit BackgroundJob(QObject* parent = nullptr);
};

}  // namespace platform
