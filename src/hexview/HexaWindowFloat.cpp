#include "hexview/HexaWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
HexaWindowFloat* g_float = nullptr;
}

HexaWindowFloat* HexaWindowFloat::existing() { return g_float; }

HexaWindowFloat::HexaWindowFloat(QWidget* host) : QWidget(host, Qt::Tool), hexa_(new HexaWindow(this)) {
    setObjectName(QStringLiteral("HexaWindowFloat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Display Hexa"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hexa_);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

HexaWindowFloat::~HexaWindowFloat() {
    if (g_float == this) g_float = nullptr;
}

int HexaWindowFloat::placeLeft(int hostLeft, int hostWidth, int availableWidth, int viewWidth) {
    return std::min(hostLeft + hostWidth + 3, availableWidth - viewWidth - 3);
}

HexaWindowFloat* HexaWindowFloat::Show(const HexaHost& host) {
    if (g_float) return g_float;
    g_float = new HexaWindowFloat(host.window);
    g_float->Event_Open(host);
    return g_float;
}

void HexaWindowFloat::Event_Open(const HexaHost& host) {
    if (QWidget* h = host.window) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().width() : h->x() + h->width() + HexaWindow::kWidth + 6;
        move(placeLeft(h->x(), h->width(), available, HexaWindow::kWidth), h->y());
        h->update();
    }
    show();
    showItemOnOpen(hexa_, host);
}

void HexaWindowFloat::Event_Close() {
    if (closed_) return;
    closed_ = true;
    if (g_float == this) g_float = nullptr;
    resetMenuOnClose();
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
