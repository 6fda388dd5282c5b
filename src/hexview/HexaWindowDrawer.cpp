#include "hexview/HexaWindowDrawer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>

namespace hexview {

namespace {
HexaWindowDrawer* g_drawer = nullptr;
}

HexaWindowDrawer* HexaWindowDrawer::existing() { return g_drawer; }

HexaWindowDrawer::HexaWindowDrawer(QMainWindow* host) : QDockWidget(host), host_(host) {
    content_ = new HexaContent(this);
    setObjectName(QStringLiteral("HexaWindowDrawer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::RightDockWidgetArea);
    setTitleBarWidget(new QWidget(this));
    setWidget(content_);
    connect(content_, &HexaContent::widthChanged, this, [this](int w) {
        if (!host_) return;
        host_->resize(host_->width() + (w - grownBy_), host_->height());
        grownBy_ = w;
    });
}

HexaWindowDrawer::~HexaWindowDrawer() {
    if (g_drawer == this) g_drawer = nullptr;
}

HexaWindowDrawer* HexaWindowDrawer::ShowWithin(const panels::PanelHost& host) {
    if (g_drawer) return g_drawer;
    g_drawer = new HexaWindowDrawer(host.window);
    HexaWindowDrawer* d = g_drawer;
    if (host.window) {
        host.window->addDockWidget(Qt::RightDockWidgetArea, d);
        d->grownBy_ = d->content_->width();
        host.window->resize(host.window->width() + d->grownBy_, host.window->height());
    }
    d->show();
    showItemOnOpen(d->content_, host);
    return d;
}

void HexaWindowDrawer::Event_Close() {
    if (!markClosed()) return;
    if (g_drawer == this) g_drawer = nullptr;
    if (host_ && grownBy_ > 0) host_->resize(host_->width() - grownBy_, host_->height());
    emit Closed();
}

void HexaWindowDrawer::closeEvent(QCloseEvent* e) {
    Event_Close();
    QDockWidget::closeEvent(e);
}

void HexaWindowDrawer::Close() {
    close();
    Event_Close();
    if (host_) host_->removeDockWidget(this);
    deleteLater();
}

}  // namespace hexview
