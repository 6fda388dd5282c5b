#include "info/InfosWindowFloat.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QVBoxLayout>

#include "info/InfosContent.h"
#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

namespace info {

// A tool window of the main window: it stays above it and goes with it.
InfosWindowFloat::InfosWindowFloat(const panels::PanelHost& host)
    : QWidget(host.window, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Panel)) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Panel);
    setObjectName("InfosWindowFloat");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Display Infos");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new InfosContent(host, true, this);
    layout->addWidget(content_);
    setFixedSize(InfosContent::kWidth, InfosContent::kHeight);
}

void InfosWindowFloat::Event_Open() {
    // Left of the main window, frames included, within the screen; on its
    // right when only there it covers none of the main window.
    if (const QWidget* main = parentWidget())
        platform::WindowFrames::placeBeside(this, main, platform::WindowPlacement::Side::Left);
    content_->Open();
}

void InfosWindowFloat::Show() {
    if (markOpened()) Event_Open();
    show();
    raise();
}

void InfosWindowFloat::Close() {
    close();
    Event_Close();
}

void InfosWindowFloat::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
}

void InfosWindowFloat::Event_Close() {
    if (!markClosed()) return;
    emit closed();
}

}  // namespace info
