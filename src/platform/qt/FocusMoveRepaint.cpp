#include "platform/qt/FocusMoveRepaint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

FocusMoveRepaint::FocusMoveRepaint() {
    settled_.setSingleShot(true);
    settled_.setInterval(kSettleMs);
    connect(&settled_, &QTimer::timeout, this, &FocusMoveRepaint::drawAgain);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        moved_ = true;
        settled_.start();
    });
    qApp->installEventFilter(this);
}

bool FocusMoveRepaint::eventFilter(QObject*, QEvent* event) {
    // The click that moved the keyboard may end later than the move, and
    // what it changes (the tree's selection) is drawn as it ends.
    if (moved_ && event->type() == QEvent::MouseButtonRelease) settled_.start();
    return false;
}

void FocusMoveRepaint::drawAgain() {
    moved_ = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) top->update();
}

}  // namespace platform
