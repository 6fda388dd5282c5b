#include "panels/PanelWindow.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QVBoxLayout>

namespace panels {

// A tool window of the main window: it stays above it and goes with it.
PanelWindow::PanelWindow(const PanelHost& host, PanelContent* content)
    : QWidget(host.window, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Panel)),
      PanelPresentation(host, content) {
    setObjectName(content->look().name + QStringLiteral("WindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(content->look().title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Always the content's size, and not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PanelWindow::present() {
    // At the size the content has taken, placed for that size.
    adjustSize();
    if (const QWidget* main = host_.window) platform::WindowFrames::placeBeside(this, main, content_->look().side);
    show();
    raise();
}

void PanelWindow::closing() {
    if (!markClosed()) return;
    emit closed();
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
