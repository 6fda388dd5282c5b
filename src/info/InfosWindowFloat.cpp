#include "info/InfosWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include "info/InfosContent.h"
#include "info/PanelPlacement.h"

namespace info {

namespace {
InfosWindowFloat* g_float = nullptr;
}

InfosWindowFloat* InfosWindowFloat::instance(const panels::PanelHost& host) {
    if (!g_float) {
        g_float = new InfosWindowFloat(host);
        g_float->Event_Open(host.window);
    }
    return g_float;
}

InfosWindowFloat* InfosWindowFloat::existing() { return g_float; }

InfosWindowFloat::InfosWindowFloat(const panels::PanelHost& host) {
    setObjectName("InfosWindowFloat");
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window of the main window: it stays above it and goes with it.
    setParent(host.window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Display Infos");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new InfosContent(host, true, this);
    layout->addWidget(content_);
    setFixedSize(InfosContent::kWidth, InfosContent::kHeight);
}

InfosWindowFloat::~InfosWindowFloat() {
    if (g_float == this) g_float = nullptr;
}

void InfosWindowFloat::Event_Open(QWidget* main) {
    if (main) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const int availableLeft = screen ? screen->availableGeometry().left() : 0;
        // Both windows by their content, title bars and borders left out.
        const QRect content = main->geometry();
        setGeometry(PanelPlacement::infosLeft(content.x(), width(), availableLeft), content.y(), width(), height());
    }
    content_->Open();
}

void InfosWindowFloat::Show() {
    show();
    raise();
}

void InfosWindowFloat::Close() { close(); }

void InfosWindowFloat::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
}

void InfosWindowFloat::Event_Close() {
    if (!markClosed()) return;
    if (g_float == this) g_float = nullptr;
    emit Closed();
}

}  // namespace info
