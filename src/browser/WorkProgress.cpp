#include "browser/WorkProgress.h"

#include "platform/qt/OpenDialogs.h"
#include "platform/qt/WindowDecorations.h"

#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace browser {

namespace {

int g_showDelay = 500;
// The dialog's bar and text follow the work this often.
constexpr int kRefreshMs = 100;
// A known total is shown in steps of a thousandth.
constexpr int kSteps = 1000;

}  // namespace

WorkProgress::WorkProgress(QWidget* window, QString title, Source source)
    : QObject(window), window_(window), title_(std::move(title)), source_(std::move(source)) {}

WorkProgress::~WorkProgress() { dismiss(); }

void WorkProgress::dismiss() {
    dismissed_ = true;
    if (showTimer_) showTimer_->stop();
    if (refreshTimer_) refreshTimer_->stop();
    if (dialog_) {
        // Deleted later: the dialog may be inside its own signal (a Cancel
        // that ended the work at once).
        platform::hideGivingKeyboardBack(dialog_, window_);
        dialog_->deleteLater();
        dialog_ = nullptr;
        bar_ = nullptr;
    }
}

void WorkProgress::setShowDelay(int ms) { g_showDelay = ms < 0 ? 0 : ms; }
int WorkProgress::showDelay() { return g_showDelay; }

void WorkProgress::arm() {
    if (dismissed_ || showTimer_ || dialog_) return;
    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    connect(showTimer_, &QTimer::timeout, this, &WorkProgress::showNow);
    showTimer_->start(g_showDelay);
}

void WorkProgress::showNow() {
    if (showTimer_) showTimer_->stop();
    if (dismissed_ || dialog_ || !window_) return;
    // Never over a dialog the user has open: over a message it would take
    // the keys meant for it. The work goes on behind it, and its progress
    // shows once that dialog is closed.
    if (platform::openDialog()) {
        if (!waiting_) {
            waiting_ = true;
            platform::whenNoDialogOpen(this, [this] {
                waiting_ = false;
                showNow();
            });
        }
        return;
    }
    // A dialog of the window's own, window-modal: while it shows, the window
    // takes no input, and a stop is all that can be asked.
    dialog_ = new QProgressDialog(window_);
    dialog_->setObjectName("BackgroundWorkDialog");
    // Closing it asks for the stop, as its Cancel does.
    platform::WindowDecorations::apply(*dialog_, platform::WindowDecorations::Kind::ClosableSheet);
    dialog_->setWindowTitle(title_);
    dialog_->setWindowModality(Qt::WindowModal);
    // Our own bar, set directly: the dialog's setValue pumps events when
    // the dialog is modal, which would re-enter the window's handlers.
    bar_ = new QProgressBar(dialog_);
    dialog_->setBar(bar_);
    // Its text names folders from the user's disk: never markup.
    if (auto* label = dialog_->findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, &WorkProgress::requestStop);
    refresh();
    if (stopping_) dialog_->setLabelText(tr("Stopping…"));
    dialog_->show();
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &WorkProgress::refresh);
    refreshTimer_->start(kRefreshMs);
}

void WorkProgress::requestStop() {
    if (stopping_) return;
    stopping_ = true;
    if (dialog_) dialog_->setLabelText(tr("Stopping…"));
    emit stopAsked();
}

void WorkProgress::refresh() {
    if (!dialog_) return;
    // The text first and the whole dialog painted at once: the bar paints
    // itself the moment its value changes, while the text waits for the
    // next paint, which a busy window holds back, so the count would lag a
    // step behind the bar.
    if (!stopping_ && source_.describe) dialog_->setLabelText(source_.describe());
    const std::uint64_t total = source_.total ? source_.total() : 0;
    if (total == 0) {
        bar_->setRange(0, 0);  // a count with no known end: a busy bar
    } else {
        bar_->setRange(0, kSteps);
        const std::uint64_t done = std::min(source_.done ? source_.done() : 0, total);
        bar_->setValue(int(done * kSteps / total));
    }
    dialog_->repaint();
}

}  // namespace browser
