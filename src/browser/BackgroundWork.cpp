#include "browser/BackgroundWork.h"

#include "browser/WorkProgress.h"

#include <QWidget>

namespace browser {

BackgroundWork::BackgroundWork(QWidget* window, QString title, Describe describe)
    : QObject(window), window_(window), title_(std::move(title)), describe_(std::move(describe)) {}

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

void BackgroundWork::start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished) {
    if (job_.running()) return;
    // The dialog reads the control of the run it shows, which lives as long
    // as the job holds the run.
    job_.start(
        [work = std::move(work)](platform::WorkControl& control, const platform::Job::Deliver&) { work(control); },
        [this, finished = std::move(finished)] { workReturned(finished); });
    platform::WorkControl& control = job_.control();
    progress_ = new WorkProgress(window_, title_,
                                 {[&control] { return control.done(); }, [&control] { return control.total(); },
                                  [this, &control] { return describe_ ? describe_(control) : QString(); }});
    connect(progress_, &WorkProgress::stopAsked, this, [&control] { control.requestStop(); });
    progress_->arm();
}

void BackgroundWork::workReturned(const std::function<void()>& finished) {
    delete progress_;
    progress_ = nullptr;
    if (finished) finished();
    emit done();
}

}  // namespace browser
