#include "hexview/HexaWindowFloat.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QVBoxLayout>

namespace hexview {

// A title and a close box, nothing more: no menu, no minimise or zoom
// control, and a fixed size so no window manager offers to resize it.
HexaWindowFloat::HexaWindowFloat(const panels::PanelHost& host)
    : QWidget(host.window, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Panel)),
      HexaPresentation(host) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Panel);
    content_ = new HexaContent(this);
    setObjectName(QStringLiteral("HexaWindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Display Hexa"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

void HexaWindowFloat::Show() {
    if (markOpened()) Event_Open();
    raise();
}

void HexaWindowFloat::Event_Open() {
    if (QWidget* h = host_.window) {
        // Right of the main window, frames included, within the screen; on
        // its left when only there it covers none of the main window.
        adjustSize();
        platform::WindowFrames::placeBeside(this, h, platform::WindowPlacement::Side::Right);
        h->update();
    }
    show();
    showItemOnOpen();
}

void HexaWindowFloat::Event_Close() {
    if (!markClosed()) return;
    emit closed();
}

void HexaWindowFloat::closeEvent(QCloseEvent* e) {
    Event_Close();
    QWidget::closeEvent(e);
}

void HexaWindowFloat::Close() {
    close();
    Event_Close();
}

}  // namespace hexview
