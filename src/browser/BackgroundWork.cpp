#include "browser/BackgroundWork.h"

#include "browser/WorkProgress.h"
#include "platform/qt/Alerts.h"

#include <QWidget>

namespace browser {

BackgroundWork::BackgroundWork(QWidget* window) : QObject(window), window_(window) {}

BackgroundWork::~BackgroundWork() {
    job_.release();
    delete progress_;
}

QProgressDialog* BackgroundWork::dialog() const { return progress_ ? progress_->dialog() : nullptr; }

void BackgroundWork::requestStop() {
    if (progress_) progress_->requestStop();
    else
        job_.requestStop();
}

void BackgroundWork::showDialogNow() {
    if (progress_) progress_->showNow();
}

bool BackgroundWork::refuseWhileRunning() const {
    if (!job_.running()) return false;
    platform::Beep();
    return true;
}

void BackgroundWork::showProgress(const QString& title, Describe describe) {
    // The dialog reads the control of the run it shows, which lives as long
    // as the job holds the run; the dialog goes before the result is given.
    platform::WorkControl& control = job_.control();
    progress_ = new WorkProgress(
        window_, title,
        {[&control] { return control.done(); }, [&control] { return control.total(); },
         [&control, describe = std::move(describe)] { return describe ? describe(control) : QString(); }});
    connect(progress_, &WorkProgress::stopAsked, this, [&control] { control.requestStop(); });
    progress_->arm();
}

void BackgroundWork::dismissProgress() {
    delete progress_;
    progress_ = nullptr;
}

}  // namespace browser
