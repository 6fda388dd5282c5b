#include "browser/BackgroundWork.h"

#include "browser/WorkProgress.h"

#include <QWidget>

namespace browser {

BackgroundWork::BackgroundWork(QWidget* window, QString title, Describe describe)
    : QObject(window), window_(window), title_(std::move(title)), describe_(std::move(describe)) {}

BackgroundWork::~BackgroundWork() {
    control_.requestStop();
    if (thread_.joinable()) thread_.join();
    delete progress_;
}

QProgressDialog* BackgroundWork::dialog() const { return progress_ ? progress_->dialog() : nullptr; }

void BackgroundWork::requestStop() {
    if (progress_) progress_->requestStop();
    else control_.requestStop();
}

void BackgroundWork::showDialogNow() {
    if (progress_) progress_->showNow();
}

void BackgroundWork::start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished) {
    if (running_) return;
    running_ = true;
    finished_ = std::move(finished);
    progress_ = new WorkProgress(window_, title_,
                                 {[this] { return control_.done(); }, [this] { return control_.total(); },
                                  [this] { return describe_ ? describe_(control_) : QString(); }});
    connect(progress_, &WorkProgress::stopAsked, this, [this] { control_.requestStop(); });
    // The result comes back as a queued call, so `finished` never runs
    // inside whatever handler started the work.
    thread_ = std::thread([this, work = std::move(work)] {
        work(control_);
        QMetaObject::invokeMethod(this, &BackgroundWork::workReturned, Qt::QueuedConnection);
    });
    progress_->arm();
}

void BackgroundWork::workReturned() {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    delete progress_;
    progress_ = nullptr;
    const std::function<void()> finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished();
    emit done();
}

}  // namespace browser
