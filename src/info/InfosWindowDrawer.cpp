/*
 * Shows the information panel as a dock with no title bar on a main window, widening that window
 * by the panel's width while it is open. ShowWithin marks it opened, fills the content and docks
 * it. Close and a close from the window system both lead to Event_Close, which acts once: it
 * undocks the panel, gives back the width and emits closed.
 */
#include "info/InfosWindowDrawer.h"

#include <QCloseEvent>
#include <QMainWindow>

#include "info/InfosContent.h"

namespace info {

InfosWindowDrawer::InfosWindowDrawer(const panels::PanelHost& host) : QDockWidget(host.window) {
    setObjectName("InfosWindowDrawer");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No title bar: a drawer has none.
    setTitleBarWidget(new QWidget(this));
    content_ = new InfosContent(host, false, this);
    setWidget(content_);
}

void InfosWindowDrawer::Event_Open() { content_->Open(); }

void InfosWindowDrawer::ShowWithin(QMainWindow* main, int edge) {
    if (!markOpened()) return;
    Event_Open();
    main_ = main;
    if (main) {
        // Edge 2 docks right; any other value, the default 3 included, docks left.
        const Qt::DockWidgetArea area = edge == 2 ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
        setAllowedAreas(area);
        // The width is read before docking, so the resize adds exactly kWidth to it.
        const int before = main->width();
        main->addDockWidget(area, this);
        show();
        // The drawer adds its width to the window rather than taking it
        // from the tree.
        grownBy_ = InfosContent::kWidth;
        main->resize(before + grownBy_, main->height());
    } else {
        show();
    }
}

void InfosWindowDrawer::Close() {
    close();
    // closeEvent may already have run Event_Close; markClosed then makes this call do nothing.
    Event_Close();
}

void InfosWindowDrawer::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
    QDockWidget::closeEvent(e);
}

void InfosWindowDrawer::Event_Close() {
    if (!markClosed()) return;
    if (main_) {
        main_->removeDockWidget(this);
        // Takes back only the width ShowWithin added.
        if (grownBy_) main_->resize(main_->width() - grownBy_, main_->height());
    }
    emit closed();
}

}  // namespace info
