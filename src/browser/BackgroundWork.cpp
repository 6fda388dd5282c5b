#include "browser/BackgroundWork.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

int g_showDelay = 500;
// The dialog's bar and text follow the work this often.
constexpr int kRefreshMs = 100;
// A known total is shown in steps of a thousandth.
constexpr int kSteps = 1000;

} // namespace

BackgroundWork::BackgroundWork(QWidget* window, QString title, Describe describe)
    : QObject(window), window_(window), title_(std::move(title)), describe_(std::move(describe)) {}

BackgroundWork::~BackgroundWork() {
    control_.requestStop();
    if (thread_.joinable()) thread_.join();
    delete dialog_;
}

void BackgroundWork::setShowDelay(int ms) { g_showDelay = ms < 0 ? 0 : ms; }
int BackgroundWork::showDelay() { return g_showDelay; }

QString BackgroundWork::count(std::uint64_t n) {
    QString digits = QString::number(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ',');
    return digits;
}

void BackgroundWork::start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished) {
    if (running_) return;
    running_ = true;
    finished_ = std::move(finished);
    // The result comes back as a queued call, so `finished` never runs
    // inside whatever handler started the work.
    thread_ = std::thread([this, work = std::move(work)] {
        work(control_);
        QMetaObject::invokeMethod(this, &BackgroundWork::workReturned, Qt::QueuedConnection);
    });
    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    connect(showTimer_, &QTimer::timeout, this, &BackgroundWork::showDialog);
    showTimer_->start(g_showDelay);
}

void BackgroundWork::showDialog() {
    if (!running_ || dialog_ || !window_) return;
    // A dialog of the window's own, window-modal: while it shows, the window
    // takes no input, and a stop is all that can be asked.
    dialog_ = new QProgressDialog(window_);
    dialog_->setObjectName("BackgroundWorkDialog");
    dialog_->setWindowTitle(title_);
    dialog_->setWindowModality(Qt::WindowModal);
    // Our own bar, set directly: the dialog's setValue pumps events when
    // the dialog is modal, which would re-enter the window's handlers.
    bar_ = new QProgressBar(dialog_);
    dialog_->setBar(bar_);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, [this] {
        control_.requestStop();
        if (dialog_) dialog_->setLabelText(tr("Stopping…"));
    });
    refresh();
    dialog_->show();
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &BackgroundWork::refresh);
    refreshTimer_->start(kRefreshMs);
}

void BackgroundWork::refresh() {
    if (!dialog_) return;
    const std::uint64_t total = control_.total();
    if (total == 0) {
        bar_->setRange(0, 0);  // a count with no known end: a busy bar
    } else {
        bar_->setRange(0, kSteps);
        const std::uint64_t done = std::min(control_.done(), total);
        bar_->setValue(int(done * kSteps / total));
    }
    if (!control_.stopRequested() && describe_) dialog_->setLabelText(describe_(control_));
}

void BackgroundWork::workReturned() {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    delete showTimer_;
    showTimer_ = nullptr;
    delete refreshTimer_;
    refreshTimer_ = nullptr;
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
        bar_ = nullptr;
    }
    const std::function<void()> finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished();
    emit done();
}
