#include "info/InfosWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include "info/InfosContent.h"
#include "info/PanelPlacement.h"

namespace info {

// A tool window of the main window: it stays above it and goes with it.
InfosWindowFloat::InfosWindowFloat(const panels::PanelHost& host)
    : QWidget(host.window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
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
    if (const QWidget* main = parentWidget()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const int availableLeft = screen ? screen->availableGeometry().left() : 0;
        // Both windows by their content, title bars and borders left out.
        const QRect content = main->geometry();
        setGeometry(PanelPlacement::infosLeft(content.x(), width(), availableLeft), content.y(), width(), height());
    }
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
