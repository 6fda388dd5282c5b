#pragma once
// One long piece of file work (a deletion, a copy, a dump) run as a job
// while the window's thread goes on painting, with its progress dialog: its
// Cancel button, Escape and its close box ask the work to stop at its next
// item. When the work returns, `finished` runs on the thread that started
// it, once the dialog is gone.
#include "platform/qt/BackgroundJob.h"
#include "platform/system/WorkControl.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QProgressDialog;
class QWidget;

namespace browser {

class WorkProgress;

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // What the dialog says about the work so far, read from its control.
    using Describe = std::function<QString(const platform::WorkControl&)>;

    BackgroundWork(QWidget* window, QString title, Describe describe);
    // Asks a running work to stop and lets go of it without waiting;
    // `finished` does not run.
    ~BackgroundWork() override;

    // Runs `work` on a thread of its own; then `finished` on this object's
    // thread. The work owns what it touches: it may outlive this object.
    void start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished);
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
    void done();

private:
    void workReturned(const std::function<void()>& finished);

    QWidget* window_;
    QString title_;
    Describe describe_;
    platform::BackgroundJob job_;
    WorkProgress* progress_ = nullptr;
};

}  // namespace browser
