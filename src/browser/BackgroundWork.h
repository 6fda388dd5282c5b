#pragma once
// One long piece of file work (a deletion, a copy, a dump) run on its own
// thread while the window's thread goes on painting, with its progress
// dialog: its Cancel button, Escape and its close box ask the work to stop
// at its next item. When the work returns, `finished` runs on the thread
// that started it, once the dialog is gone.
#include "platform/system/WorkControl.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <thread>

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
    // Asks a running work to stop and waits for it; `finished` does not run.
    ~BackgroundWork() override;

    // Runs `work` on a thread of its own; then `finished` on this object's thread.
    void start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished);
    bool running() const { return running_; }
    platform::WorkControl& control() { return control_; }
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
    void workReturned();

    QWidget* window_;
    QString title_;
    Describe describe_;
    platform::WorkControl control_;
    std::thread thread_;
    std::function<void()> finished_;
    bool running_ = false;
    WorkProgress* progress_ = nullptr;
};

}  // namespace browser
