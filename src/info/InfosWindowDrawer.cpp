#include "info/InfosWindowDrawer.h"

#include <QCloseEvent>
#include <QMainWindow>

#include "app/MyMenu.h"
#include "info/InfosEvents.h"
#include "info/InfosPanel.h"

namespace info {

namespace {
InfosWindowDrawer* g_drawer = nullptr;
}

InfosWindowDrawer* InfosWindowDrawer::instance() {
    if (!g_drawer) {
        g_drawer = new InfosWindowDrawer;
        g_drawer->Event_Open();
    }
    return g_drawer;
}

InfosWindowDrawer* InfosWindowDrawer::existing() { return g_drawer; }

InfosWindowDrawer::InfosWindowDrawer() {
    setObjectName("InfosWindowDrawer");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No title bar: a drawer has none.
    setTitleBarWidget(new QWidget(this));
    panel_ = new InfosPanel(false, this);
    setWidget(panel_);
}

InfosWindowDrawer::~InfosWindowDrawer() {
    if (g_drawer == this) g_drawer = nullptr;
}

void InfosWindowDrawer::Event_Open() { panel_->Open(); }

void InfosWindowDrawer::ShowWithin(QMainWindow* main, int edge) {
    main_ = main;
    if (main) {
        const Qt::DockWidgetArea area = edge == 2 ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
        setAllowedAreas(area);
        const int before = main->width();
        main->addDockWidget(area, this);
        show();
        // The drawer adds its width to the window rather than taking it
        // from the tree.
        grownBy_ = InfosPanel::kWidth;
        main->resize(before + grownBy_, main->height());
    } else {
        show();
    }
}

void InfosWindowDrawer::DisplayInfos(const std::optional<platform::FolderItem>& item) { panel_->DisplayInfos(item); }

void InfosWindowDrawer::ClearDisplay() { panel_->ClearDisplay(); }

void InfosWindowDrawer::Close() { close(); }

void InfosWindowDrawer::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
    QDockWidget::closeEvent(e);
}

void InfosWindowDrawer::Event_Close() {
    if (closed_) return;
    closed_ = true;
    if (main_) {
        main_->removeDockWidget(this);
        if (grownBy_) main_->resize(main_->width() - grownBy_, main_->height());
    }
    if (g_drawer == this) g_drawer = nullptr;
    if (QAction* a = OptionInfos()) a->setText(QStringLiteral("Show informations…"));
    emit InfosEvents::instance().closed();
}

}  // namespace info
