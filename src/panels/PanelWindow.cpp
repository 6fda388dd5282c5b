#include "panels/PanelWindow.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace panels {

// A tool window of the main window: it stays above it and goes with it.
PanelWindow::PanelWindow(const PanelHost& host, PanelContent* content)
    : QWidget(host.window, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Panel)),
      PanelPresentation(host, content) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Panel);
    setObjectName(content->look().name + QStringLiteral("WindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(content->look().title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Always the content's size, and not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(content, &PanelContent::widthChanged, this, &PanelWindow::followWidth);
}

std::vector<const QWidget*> PanelWindow::otherPanels() const {
    std::vector<const QWidget*> others;
    if (const QWidget* main = host_.window)
        for (const PanelWindow* w : main->findChildren<PanelWindow*>(Qt::FindDirectChildrenOnly))
            if (w != this && w->isOpen()) others.push_back(w);
    return others;
}

void PanelWindow::followWidth() {
    // Opening places the window at the width it has then.
    if (!isVisible()) return;
    const bool placedByUs = geometry().topLeft() == placedAt_;
    adjustSize();
    if (placedByUs && host_.window) {
        // Where the program put it: placed again if, wider, it would reach
        // past the screen or over the other panel.
        platform::WindowFrames::placeAgainUnlessItMayStay(this, host_.window, content_->look().side, otherPanels());
        placedAt_ = geometry().topLeft();
        return;
    }
    // Widened where the user put it, it moves left only as far as keeps it
    // on the screen, and is otherwise left where it is.
    const QScreen* s = screen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    const int past = frame.right() - (area.right() - platform::WindowPlacement::kGap);
    if (past > 0) move(std::max(area.left(), frame.left() - past), frame.top());
}

void PanelWindow::present() {
    // At the size the content has taken, placed for that size, apart from
    // the other floating panel.
    adjustSize();
    if (const QWidget* main = host_.window)
        platform::WindowFrames::placeBeside(this, main, content_->look().side, otherPanels());
    placedAt_ = geometry().topLeft();
    show();
    // The window manager frames it as it maps it, before its first exposure.
    if (QWindow* handle = windowHandle()) {
        awaitingFrame_ = true;
        handle->installEventFilter(this);
    }
    raise();
    // Opened by its command: the keyboard goes to it, and within it to the
    // field the user types in, not to whichever control comes first.
    if (QWidget* field = content_->firstField(); field && field->isEnabled())
        field->setFocus(Qt::ActiveWindowFocusReason);
    activateWindow();
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (awaitingFrame_ && event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        awaitingFrame_ = false;
        // Its frame is known now; the user has not moved it yet. Where it
        // may stay it does not move, so it does not jump.
        if (host_.window && geometry().topLeft() == placedAt_) {
            platform::WindowFrames::placeAgainUnlessItMayStay(this, host_.window, content_->look().side, otherPanels());
            placedAt_ = geometry().topLeft();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelWindow::closeEvent(QCloseEvent* e) {
    closing();
    QWidget::closeEvent(e);
}

void PanelWindow::closePanel() {
    close();
    closing();
}

}  // namespace panels
