#include "hexview/HexaWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace hexview {

// A title and a close box, nothing more: no menu, no minimise or zoom
// control, and a fixed size so no window manager offers to resize it.
HexaWindowFloat::HexaWindowFloat(const panels::PanelHost& host)
    : QWidget(host.window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      HexaPresentation(host) {
    content_ = new HexaContent(this);
    setObjectName(QStringLiteral("HexaWindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Display Hexa"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

int HexaWindowFloat::placeLeft(int hostLeft, int hostWidth, int availableWidth, int viewWidth) {
    return std::min(hostLeft + hostWidth + 3, availableWidth - viewWidth - 3);
}

void HexaWindowFloat::Show() {
    if (markOpened()) Event_Open();
    raise();
}

void HexaWindowFloat::Event_Open() {
    if (QWidget* h = host_.window) {
        // Both windows by their content, title bars and borders left out:
        // the main window's place and width, and this window's own.
        const QRect main = h->geometry();
        adjustSize();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().width() : main.right() + width() + 6;
        setGeometry(placeLeft(main.x(), main.width(), available, width()), main.y(), width(), height());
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
