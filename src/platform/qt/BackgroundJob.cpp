#include "platform/qt/BackgroundJob.h"

#include <QMetaObject>

namespace platform {

// Posted from the work's thread while this object is alive: the job clears
// its way here under its lock before the object goes, and Qt drops what is
// still queued for an object destroyed.
BackgroundJob::BackgroundJob(QObject* parent)
    : QObject(parent),
      Job([this](std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); }) {}

}  // namespace platform
