#include "hexview/HexaWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace hexview {

namespace {
HexaWindowFloat* g_float = nullptr;
}

HexaWindowFloat* HexaWindowFloat::existing() { return g_float; }

// A title and a close box, nothing more: no menu, no minimise or zoom
// control, and a fixed size so no window manager offers to resize it.
HexaWindowFloat::HexaWindowFloat(QWidget* host)
    : QWidget(host, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    content_ = new HexaContent(this);
    setObjectName(QStringLiteral("HexaWindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Display Hexa"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

HexaWindowFloat::~HexaWindowFloat() {
    if (g_float == this) g_float = nullptr;
}

int HexaWindowFloat::placeLeft(int hostLeft, int hostWidth, int availableWidth, int viewWidth) {
    return std::min(hostLeft + hostWidth + 3, availableWidth - viewWidth - 3);
}

HexaWindowFloat* HexaWindowFloat::Show(const panels::PanelHost& host) {
    if (g_float) return g_float;
    g_float = new HexaWindowFloat(host.window);
    g_float->Event_Open(host);
    return g_float;
}

void HexaWindowFloat::Event_Open(const panels::PanelHost& host) {
    if (QWidget* h = host.window) {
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
    showItemOnOpen(content_, host);
}

void HexaWindowFloat::Event_Close() {
    if (!markClosed()) return;
    if (g_float == this) g_float = nullptr;
    emit Closed();
}

void HexaWindowFloat::closeEvent(QCloseEvent* e) {
    Event_Close();
    QWidget::closeEvent(e);
}

void HexaWindowFloat::Close() {
    close();
    Event_Close();
    deleteLater();
}

}  // namespace hexview
