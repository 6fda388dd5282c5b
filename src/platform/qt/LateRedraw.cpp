#include "platform/qt/LateRedraw.h"

#include <QEvent>
#include <QWidget>

namespace platform {

LateRedraw::LateRedraw(QWidget* widget, int delayMs) : QObject(widget), widget_(widget) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, &LateRedraw::redraw);
    widget_->installEventFilter(this);
}

bool LateRedraw::eventFilter(QObject* watched, QEvent* event) {
    // Its own paint is the last: it starts no other.
    if (watched == widget_ && event->type() == QEvent::Paint && !redrawing_) timer_.start();
    return false;
}

void LateRedraw::redraw() {
    if (!widget_->isVisible()) return;
    // The whole widget: content a scroll moved reaches the screen without
    // a paint of its own.
    redrawing_ = true;
    widget_->repaint();
    redrawing_ = false;
}

}  // namespace platform
