#pragma once
// The window's long piece of file work (a deletion, a copy, a dump), one at
// a time, run as a job typed by its result while the window's thread goes
// on painting, with its progress dialog: its Cancel button, Escape and its
// close box ask the work to stop at its next item. What the work returns
// comes to the thread that started it, once the dialog is gone.
#include "platform/qt/BackgroundJob.h"
#include "platform/system/WorkControl.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QProgressDialog;
class QWidget;

namespace browser {

class WorkProgress;

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // What the dialog says about the work so far, read from its control.
    using Describe = std::function<QString(const platform::WorkControl&)>;

    explicit BackgroundWork(QWidget* window);
    // Asks a running work to stop and lets go of it without waiting; its
    // result is dropped.
    ~BackgroundWork() override;

    // Runs `work` on a thread of its own, its dialog titled `title`; then
    // `finished` on this object's thread with what the work returned (see
    // platform::Job::run), and `done` is emitted. While a work runs another
    // is refused with a beep: false. The work owns what it touches: it may
    // outlive this object.
    template <class Work, class Finished>
    bool run(const QString& title, Describe describe, Work work, Finished finished) {
        if (refuseWhileRunning()) return false;
        job_.run(std::move(work), [this, finished = std::move(finished)](platform::Job::ResultOf<Work> result) mutable {
            dismissProgress();
            finished(std::move(result));
            emit done();
        });
        showProgress(title, std::move(describe));
        return true;
    }
    bool running() const { return job_.running(); }
    platform::WorkControl& control() { return job_.control(); }
    // The dialog while it is shown, or nullptr.
    QProgressDialog* dialog() const;
    // Asks the work to stop, as the dialog's Cancel does, whether or not
    // the dialog shows yet.
    void requestStop();
    // Shows the dialog now rather than when its delay is over.
    void showDialogNow();

signals:
    // A work's `finished` has run.
    void done();

private:
    bool refuseWhileRunning() const;
    void showProgress(const QString& title, Describe describe);
    void dismissProgress();

    QWidget* window_;
    platform::BackgroundJob job_;
    WorkProgress* progress_ = nullptr;
};

}  // namespace browser
