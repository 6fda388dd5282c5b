#include "panels/PanelWindow.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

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

void PanelWindow::followWidth() {
    // Opening places the window at the width it has then.
    if (!isVisible()) return;
    adjustSize();
    // Widened where it stands, it moves left only as far as keeps it on the
    // screen; a window the user moved is otherwise left where it is.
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
    if (const QWidget* main = host_.window) {
        std::vector<const QWidget*> others;
        for (const PanelWindow* w : main->findChildren<PanelWindow*>(Qt::FindDirectChildrenOnly))
            if (w != this && w->isOpen()) others.push_back(w);
        platform::WindowFrames::placeBeside(this, main, content_->look().side, others);
    }
    show();
    raise();
    // Opened by its command: the keyboard goes to it, so a keyboard user
    // reaches its fields.
    activateWindow();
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
