#include "info/InfosWindowFloat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/MyMenu.h"
#include "info/InfosEvents.h"
#include "info/InfosHost.h"
#include "info/InfosPanel.h"
#include "info/PanelPlacement.h"

namespace info {

namespace {
InfosWindowFloat* g_float = nullptr;
}

InfosWindowFloat* InfosWindowFloat::instance() {
    if (!g_float) {
        g_float = new InfosWindowFloat;
        g_float->Event_Open();
    }
    return g_float;
}

InfosWindowFloat* InfosWindowFloat::existing() { return g_float; }

InfosWindowFloat::InfosWindowFloat() {
    setObjectName("InfosWindowFloat");
    setAttribute(Qt::WA_DeleteOnClose);
    InfosHost* host = infosHost();
    QWidget* owner = host ? host->hostWindow() : nullptr;
    // A tool window of the main window: it stays above it and goes with it.
    setParent(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Display Infos");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new InfosPanel(true, this);
    layout->addWidget(panel_);
    setFixedSize(InfosPanel::kWidth, InfosPanel::kHeight);
}

InfosWindowFloat::~InfosWindowFloat() {
    if (g_float == this) g_float = nullptr;
}

void InfosWindowFloat::Event_Open() {
    InfosHost* host = infosHost();
    if (QWidget* main = host ? host->hostWindow() : nullptr) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const int availableLeft = screen ? screen->availableGeometry().left() : 0;
        // Both windows by their content, title bars and borders left out.
        const QRect content = main->geometry();
        setGeometry(PanelPlacement::infosLeft(content.x(), width(), availableLeft), content.y(), width(), height());
    }
    panel_->Open();
}

void InfosWindowFloat::Show() {
    show();
    raise();
}

void InfosWindowFloat::DisplayInfos(const std::optional<platform::FolderItem>& item) { panel_->DisplayInfos(item); }

void InfosWindowFloat::ClearDisplay() { panel_->ClearDisplay(); }

void InfosWindowFloat::Close() { close(); }

void InfosWindowFloat::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
}

void InfosWindowFloat::Event_Close() {
    if (closed_) return;
    closed_ = true;
    if (g_float == this) g_float = nullptr;
    if (QAction* a = OptionInfos()) a->setText(QStringLiteral("Show informations…"));
    emit InfosEvents::instance().closed();
}

}  // namespace info
